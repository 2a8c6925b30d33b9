#pragma once

#include <expected>
#include <optional>
#include <string>

namespace wim_dax::actions::selection {

// The selected text (never blank), none when nothing is selected, or a sentence for the user.
using SelectionResult = std::expected<std::optional<std::string>, std::string>;

}  // namespace wim_dax::actions::selection
