/*
 * Finds which of the phrase keys used in a dictation also show up in the captured screen text.
 * snippet_context_hits builds one lower-case string from the capture, then looks in it for the
 * trigger and the longer expansion words of each used snippet. A separate test tells punctuation
 * and white space from other characters.
 */
#include "actions/transcript_shaping.h"

#include <algorithm>

#include "actions/text_compare.h"
#include "platform/text/char_class.h"
#include "platform/text/unicode_case.h"
#include "platform/text/words.h"

namespace wim_dax::actions {
namespace {

std::string screen_text(const screen_context::ScreenContextSnapshot& capture) {
    std::string text;
    for (const screen_context::ContextSnippet& snippet : capture.snippets) {
        // Keeps neighbouring snippets apart: "foo" and "bar" become "foo bar", so no word arises
        // across the seam.
        if (!text.empty()) {
            text += ' ';
        }
        text += snippet.text;
    }
    return text::to_lower_ascii(text);
}

bool appears_on_screen(const settings::Snippet& snippet, const std::string& screen) {
    if (contains(screen, text::to_lower_ascii(snippet.trigger))) {
        return true;
    }
    return std::ranges::any_of(
        text::split_white_space(snippet.expansion), [&](std::string_view word) {
            // Short words would turn up on almost any screen. The size is in bytes: "the" (3) is
            // skipped and "code" (4) is looked for.
            return word.size() >= 4 && contains(screen, text::to_lower_ascii(word));
        });
}

}  // namespace

std::vector<std::string> snippet_context_hits(
    const std::vector<settings::Snippet>& snippets, const std::vector<std::string>& used_triggers,
    const std::optional<screen_context::ScreenContextSnapshot>& capture) {
    std::vector<std::string> hits;
    if (!capture) {
        return hits;
    }
    const std::string screen = screen_text(*capture);
    for (const settings::Snippet& snippet : snippets) {
        // Triggers are compared exactly here, upper and lower case included; only the search on
        // the screen ignores ASCII case.
        if (std::ranges::find(used_triggers, snippet.trigger) != used_triggers.end() &&
            appears_on_screen(snippet, screen)) {
            hits.push_back(snippet.trigger);
        }
    }
    return hits;
}

bool is_punctuation_or_space(char32_t c) {
    return text::is_ascii_punctuation(c) || (c >= 9 && c <= 13) || c == U' ' ||
           text::is_white_space(c);
}

}  // namespace wim_dax::actions
