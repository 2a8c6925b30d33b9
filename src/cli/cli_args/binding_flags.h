#pragma once

// The launch arguments that stand for a shortcut of the Settings page, for desktops that bind
// keys themselves (sway, Hyprland, GNOME's custom shortcuts): each is named after the shortcut's
// id and is carried out by the running instance as one press of that shortcut.

#include <array>
#include <optional>
#include <string_view>

namespace wim_dax::cli {

struct BindingFlag {
    std::string_view flag;        // without the leading "--"
    std::string_view binding_id;  // the shortcut it presses
    std::string_view help;
};

inline constexpr std::array<BindingFlag, 6> kBindingFlags{{
    {"rewrite-selection", "rewrite_selection",
     "Rewrite the selected text: a first launch listens for the instruction, the next one "
     "rewrites (sent to running instance)"},
    {"translate-selection", "translate_selection",
     "Translate the selected text in place (sent to running instance)"},
    {"speak-selection", "speak_selection",
     "Read the selected text aloud (sent to running instance)"},
    {"speak-last-output", "speak_last_output",
     "Read the last text Wim Dax produced aloud (sent to running instance)"},
    {"stop-speaking", "stop_speaking", "Stop the speech playback (sent to running instance)"},
    {"toggle-command-menu", "toggle_command_menu",
     "Open or close the command menu (sent to running instance)"},
}};

// The shortcut of the first binding flag among `args` (each "--" and the flag's name), if any.
template <typename Args>
std::optional<std::string_view> binding_of_flags(const Args& args) {
    for (const auto& arg : args) {
        const std::string_view given(arg);
        for (const auto& binding : kBindingFlags) {
            if (given.size() == binding.flag.size() + 2 && given.starts_with("--") &&
                given.substr(2) == binding.flag) {
                return binding.binding_id;
            }
        }
    }
    return std::nullopt;
}

}  // namespace wim_dax::cli
