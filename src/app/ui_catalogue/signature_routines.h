#pragma once

// The shared signature routines the catalogue's rows name.

#include <expected>
#include <string>
#include <string_view>

#include "command_frame/router/command_rows.h"

namespace wim_dax::app::ui_catalogue {

// A row's shapes in the rows' notation: "key: shape; key: shape" and its result.
struct RowShapes {
    std::string arguments;
    std::string result;
};

// The shapes `signature` gives over the row's argument keys ("id; binding"); an error when
// the row names another number of keys than the routine has parameters.
std::expected<RowShapes, std::string> signature_shapes(command_frame::router::Signature signature,
                                                       std::string_view keys);

}  // namespace wim_dax::app::ui_catalogue
