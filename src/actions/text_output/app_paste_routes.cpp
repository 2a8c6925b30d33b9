#include "actions/text_output/app_paste_routes.h"

#include <fmt/format.h>

#include "platform/front_app/terminal_keys.h"
#include "platform/text/unicode_case.h"

namespace wim_dax::actions::text_output {
namespace {

using settings::PasteMethod;

// Programs besides the terminals whose paste key pastes no text, compared without case.
constexpr std::string_view kTypedInto[] = {"com.openai.codex"};

// How `app_id` takes a clipboard's text; none: by the user's paste method.
std::optional<PasteMethod> known_method(std::string_view app_id) {
    for (const std::string_view typed : kTypedInto) {
        if (text::equals_ignore_ascii_case(app_id, typed)) {
            return PasteMethod::Direct;
        }
    }
    const auto terminal = platform::front_app::terminal_keys(app_id);
    if (!terminal) {
        return std::nullopt;
    }
    // xterm's Shift+Insert pastes the primary selection and no key pastes the clipboard.
    return *terminal == platform::front_app::TerminalKeys::ControlShift ? PasteMethod::CtrlShiftV
                                                                        : PasteMethod::Direct;
}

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
    const auto method = known_method(app_id);
    if (!method || *method == requested) {
        return std::nullopt;
    }
    return AppPasteRoute{*method, note_for(*method, app_name.empty() ? app_id : app_name)};
}

}  // namespace wim_dax::actions::text_output
