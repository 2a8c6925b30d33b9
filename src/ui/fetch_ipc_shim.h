#pragma once

// The page-start script of windows that show pages of the asset server: command calls to
// "ipc:" addresses fail at once, so the pages' command layer falls back to the bridge's
// message channel, the only one open to them. Running it twice wraps fetch once.

#include <string_view>

namespace wim_dax::ui {

std::string_view fetch_ipc_shim();

}  // namespace wim_dax::ui
