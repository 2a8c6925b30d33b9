#pragma once

// The start scripts of a window's view, run in its main frame before any page script: the
// frozen `window.__WIM_DAX_SHELL__` that tells the page which window it is in, on which platform
// and version, over which bridge; and, for every window but the recording overlay, the fetch
// shim.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace wim_dax::ui {

// The script that defines `window.__WIM_DAX_SHELL__` as {label, platform "linux", version,
// bridge "webkit"}, frozen and not writable.
std::string shell_start_object(std::string_view label, std::string_view version);

// The script that defines `window.__WIM_DAX_SHELL__` as `shell`, frozen and not writable.
std::string shell_start_script(const nlohmann::ordered_json& shell);

std::vector<std::string> view_start_scripts(std::string_view label, std::string_view version);

}  // namespace wim_dax::ui
