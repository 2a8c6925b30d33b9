#pragma once

// The mark of the user's own choice of the built-in recogniser: a dot file in the models folder
// (so never taken for a model) that lists the models of the user's ready when the choice was
// made; a model that came later is not part of the choice. Older versions left the file empty.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace wim_dax::models {

inline constexpr std::string_view kBuiltinChoiceMarkName = ".builtin-recogniser-chosen";

using ModelIds = std::set<std::string, std::less<>>;

struct BuiltinChoiceMark {
    // None: the empty mark of an older version, which did not list them.
    std::optional<ModelIds> chosen_over;
};

// None when there is no mark.
std::optional<BuiltinChoiceMark> read_builtin_choice_mark(const std::filesystem::path& mark);

// Replaces the mark as a whole, so that a reader never sees half a list.
std::expected<void, std::string> write_builtin_choice_mark(const std::filesystem::path& mark,
                                                           const ModelIds& chosen_over);

}  // namespace wim_dax::models
