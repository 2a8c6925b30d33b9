#pragma once

// The applications that take text another way than the user's paste method: terminals, where
// Ctrl+V is a key of the shell's (xterm's Shift+Insert pastes another selection), and programs
// whose paste key pastes no text. They are known by their window class on X11 and their app id
// on Wayland.

#include <optional>
#include <string>
#include <string_view>

#include "settings/settings_enums.h"

namespace wim_dax::actions::text_output {

struct AppPasteRoute {
    settings::PasteMethod method;
    // What the history says of a text delivered this way.
    std::string note;
};

// ctrl_v, ctrl_shift_v and shift_insert: the text goes on the clipboard and keys paste it.
bool is_clipboard_method(settings::PasteMethod method);

// The way `app_id` takes a text pasted by the clipboard method `requested`; none where that
// method serves, or for a method that is not a clipboard paste.
std::optional<AppPasteRoute> app_paste_route(std::string_view app_id, std::string_view app_name,
                                             settings::PasteMethod requested);

}  // namespace wim_dax::actions::text_output
