/*
 * Judges the session type from environment variables alone, where an unset variable counts the
 * same as an empty one.
 */
#include "platform/portal/wayland_session.h"

#include <cstdlib>
#include <string_view>

namespace wim_dax::platform::portal {
namespace {

std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

bool is_wayland_session() {
    for (const char* variable : {"WIM_DAX_SESSION_TYPE", "XDG_SESSION_TYPE"}) {
        const std::string_view type = environment(variable);
        // Another value, such as "tty", settles nothing and the next variable is asked.
        if (type == "wayland" || type == "x11") {
            return type == "wayland";
        }
    }
    return !environment("WAYLAND_DISPLAY").empty();
}

}  // namespace wim_dax::platform::portal
