/*
 * Reads the selected text of one process through the accessibility service and sorts the result
 * into three cases: a text, nothing selected, or an error message for the user. The front
 * application is compared with `pid` before and after the read, so a text is returned only if the
 * same application was in front at both checks.
 */
#include "actions/selection/ax_selection.h"

#include <fmt/format.h>

#include "platform/text/trim.h"

namespace wim_dax::actions::selection {

using accessibility::SelectedTextRead;

SelectionResult read_ax_selected_text(accessibility::Accessibility& accessibility,
                                      dictation::FrontApplication& front_app, pid_t pid) {
    if (!accessibility.is_trusted()) {
        return std::unexpected(std::string(kAccessibilityRequired));
    }
    if (front_app.frontmost_app_pid() != pid) {
        return std::unexpected("The active application changed before selection capture.");
    }
    auto element = accessibility.read_focused_element(pid);
    if (!element) {
        return std::unexpected(element.error());
    }
    if (!*element) {
        return std::unexpected("This application does not expose a focused text field.");
    }
    const SelectedTextRead read = (*element)->selected_text();
    // Focus can move while the field is being read, so the check is repeated and even a text
    // already read is dropped when it fails.
    if (front_app.frontmost_app_pid() != pid) {
        return std::unexpected("The active application changed during selection capture.");
    }
    switch (read.kind) {
        case SelectedTextRead::Kind::NoValue:
            return std::nullopt;
        case SelectedTextRead::Kind::Text:
            // Blanks alone count as no selection; any other text is returned untrimmed, so " a "
            // keeps both spaces.
            if (text::trim(read.text).empty()) {
                return std::nullopt;
            }
            return read.text;
        case SelectedTextRead::Kind::Unsupported:
            break;
    }
    return std::unexpected(
        fmt::format("This text field does not support automatic selection detection (accessibility "
                    "error {}). Use the "
                    "dedicated selection-edit shortcut or turn off automatic selection editing.",
                    read.error_code));
}

}  // namespace wim_dax::actions::selection
