#include "platform/front_app/terminal_keys.h"

#include "platform/text/unicode_case.h"

namespace wim_dax::platform::front_app {
namespace {

struct Terminal {
    std::string_view app_id;
    TerminalKeys keys;
};

// Compared without case.
constexpr Terminal kTerminals[] = {
    {"xterm", TerminalKeys::PrimarySelectionOnly},
    {"uxterm", TerminalKeys::PrimarySelectionOnly},
    // VTE terminals
    {"gnome-terminal", TerminalKeys::ControlShift},
    {"gnome-terminal-server", TerminalKeys::ControlShift},
    {"org.gnome.terminal", TerminalKeys::ControlShift},
    {"org.gnome.console", TerminalKeys::ControlShift},
    {"org.gnome.ptyxis", TerminalKeys::ControlShift},
    {"xfce4-terminal", TerminalKeys::ControlShift},
    {"tilix", TerminalKeys::ControlShift},
    {"com.gexperts.tilix", TerminalKeys::ControlShift},
    {"terminator", TerminalKeys::ControlShift},
    {"mate-terminal", TerminalKeys::ControlShift},
    // the others
    {"konsole", TerminalKeys::ControlShift},
    {"org.kde.konsole", TerminalKeys::ControlShift},
    {"kitty", TerminalKeys::ControlShift},
    {"foot", TerminalKeys::ControlShift},
    {"footclient", TerminalKeys::ControlShift},
    {"alacritty", TerminalKeys::ControlShift},
    {"org.wezfurlong.wezterm", TerminalKeys::ControlShift},
};

}  // namespace

std::optional<TerminalKeys> terminal_keys(std::string_view app_id) {
    for (const Terminal& terminal : kTerminals) {
        if (text::equals_ignore_ascii_case(app_id, terminal.app_id)) {
            return terminal.keys;
        }
    }
    return std::nullopt;
}

}  // namespace wim_dax::platform::front_app
