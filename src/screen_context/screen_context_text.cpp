#include "screen_context/screen_context_text.h"

#include "settings/unicode_text.h"

namespace wim_dax::screen_context {

std::optional<std::string> sanitize_screen_context_text(
    const std::vector<ScreenContextSnippet>& snippets, bool /*non_local_provider*/) {
    std::string text;
    for (const ScreenContextSnippet& snippet : snippets) {
        const std::string_view line = settings::trim_white_space(snippet.text);
        if (line.empty()) {
            continue;
        }
        if (!text.empty()) {
            text += '\n';
        }
        text += line;
    }
    return text.empty() ? std::nullopt : std::optional(text);
}

}  // namespace wim_dax::screen_context
