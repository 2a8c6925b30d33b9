#include "actions/text_output/app_paste_routes.h"

#include <fmt/format.h>

#include "platform/text/unicode_case.h"

namespace wim_dax::actions::text_output {
namespace {

using settings::PasteMethod;

struct AppMethod {
    std::string_view app_id;
    PasteMethod method;
};

// Window classes and app ids, compared without case. xterm pastes the primary selection with
// Shift+Insert and has no key for the clipboard, so it is typed into.
constexpr AppMethod kAppMethods[] = {
    {"com.openai.codex", PasteMethod::Direct},
    {"xterm", PasteMethod::Direct},
    {"uxterm", PasteMethod::Direct},
    // VTE terminals
    {"gnome-terminal", PasteMethod::CtrlShiftV},
    {"gnome-terminal-server", PasteMethod::CtrlShiftV},
    {"org.gnome.terminal", PasteMethod::CtrlShiftV},
    {"org.gnome.console", PasteMethod::CtrlShiftV},
    {"org.gnome.ptyxis", PasteMethod::CtrlShiftV},
    {"xfce4-terminal", PasteMethod::CtrlShiftV},
    {"tilix", PasteMethod::CtrlShiftV},
    {"com.gexperts.tilix", PasteMethod::CtrlShiftV},
    {"terminator", PasteMethod::CtrlShiftV},
    {"mate-terminal", PasteMethod::CtrlShiftV},
    // the others
    {"konsole", PasteMethod::CtrlShiftV},
    {"org.kde.konsole", PasteMethod::CtrlShiftV},
    {"kitty", PasteMethod::CtrlShiftV},
    {"foot", PasteMethod::CtrlShiftV},
    {"footclient", PasteMethod::CtrlShiftV},
    {"alacritty", PasteMethod::CtrlShiftV},
    {"org.wezfurlong.wezterm", PasteMethod::CtrlShiftV},
};

std::string note_for(PasteMethod method, std::string_view app_name) {
    if (method == PasteMethod::Direct) {
        return fmt::format("Typed into {}, whose paste key does not paste the clipboard", app_name);
    }
    return fmt::format("Pasted into {} with Ctrl+Shift+V, the paste key of a terminal", app_name);
}

}  // namespace

bool is_clipboard_method(PasteMethod method) {
    return method == PasteMethod::CtrlV || method == PasteMethod::ShiftInsert ||
           method == PasteMethod::CtrlShiftV;
}

std::optional<AppPasteRoute> app_paste_route(std::string_view app_id, std::string_view app_name,
                                             PasteMethod requested) {
    if (!is_clipboard_method(requested)) {
        return std::nullopt;
    }
    for (const AppMethod& known : kAppMethods) {
        if (text::equals_ignore_ascii_case(app_id, known.app_id)) {
            if (known.method == requested) {
                return std::nullopt;
            }
            return AppPasteRoute{known.method,
                                 note_for(known.method, app_name.empty() ? app_id : app_name)};
        }
    }
    return std::nullopt;
}

}  // namespace wim_dax::actions::text_output
