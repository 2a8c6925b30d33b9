#pragma once

// Terminals, known by their window class on X11 and their app id on Wayland. In a terminal
// Ctrl+C and Ctrl+V belong to the program running in it (Ctrl+C interrupts it), so the
// clipboard is reached with other keys, or not by keys at all.

#include <optional>
#include <string_view>

namespace wim_dax::platform::front_app {

enum class TerminalKeys {
    // Ctrl+Shift+C copies the selection and Ctrl+Shift+V pastes the clipboard.
    ControlShift,
    // No key reaches the clipboard (xterm): the selection is the primary selection, and
    // Shift+Insert pastes that.
    PrimarySelectionOnly,
};

// None: not a terminal known here.
std::optional<TerminalKeys> terminal_keys(std::string_view app_id);

}  // namespace wim_dax::platform::front_app
