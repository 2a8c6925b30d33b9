/*
 * Builds the scripts for a window's start by writing a JSON object into a script template, then
 * appending the fetch shim where the label calls for it.
 */
#include "ui/shell_start_object.h"

#include <fmt/core.h>

#include "ui/fetch_ipc_shim.h"
#include "ui/window_labels.h"

namespace wim_dax::ui {

std::string shell_start_object(std::string_view label, std::string_view version) {
    return shell_start_script(
        {{"label", label}, {"platform", "linux"}, {"version", version}, {"bridge", "webkit"}});
}

// Doubled braces are format escapes; the single {} receives the JSON. Invalid UTF-8 is replaced
// during the dump, where the default handler would throw. The freeze is shallow, so objects nested
// in `shell` stay changeable.
std::string shell_start_script(const nlohmann::ordered_json& shell) {
    // A second run in the same document leaves the first object in place.
    return fmt::format(
        R"((() => {{
  if (!Object.prototype.hasOwnProperty.call(window, "__WIM_DAX_SHELL__")) {{
    Object.defineProperty(window, "__WIM_DAX_SHELL__", {{ value: Object.freeze({}), enumerable: true }});
  }}
}})();
)",
        shell.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

std::vector<std::string> view_start_scripts(std::string_view label, std::string_view version) {
    std::vector<std::string> scripts{shell_start_object(label, version)};
    if (label != kOverlayWindowLabel) {
        scripts.emplace_back(fetch_ipc_shim());
    }
    return scripts;
}

}  // namespace wim_dax::ui
