#include "screen_context/screen_text_sanitize.h"

#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "platform/text/words.h"
#include "screen_context/prompt_hygiene.h"

namespace wim_dax::screen_context {
namespace {

constexpr std::size_t kCharacterBudget = 800;
constexpr std::size_t kSnippetsExamined = 2;

std::string clean(std::string text, bool redact) {
    const PromptHygienePatterns& patterns = prompt_hygiene_patterns();
    if (redact) {
        text = patterns.url.replace_all(text, "[redacted-url]");
        text = patterns.email.replace_all(text, "[redacted-email]");
        text = patterns.long_number.replace_all(text, "[redacted-number]");
    }
    text = patterns.injection_tokens.replace_all(text, " ");
    text = patterns.injection_role.replace_all(text, " ");
    text = patterns.markdown_header.replace_all(text, "");
    return patterns.code_fence.replace_all(text, "'''");
}

// The first `count` characters (Unicode scalar values).
std::string_view char_prefix(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t taken = 0; taken < count && at < text.size(); ++taken) {
        text::next_char(text, at);
    }
    return text.substr(0, at);
}

}  // namespace

std::string sanitize_screen_context_text(const std::vector<ContextSnippet>& snippets, bool redact) {
    std::size_t budget = kCharacterBudget;
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < snippets.size() && i < kSnippetsExamined; ++i) {
        const std::string cleaned = clean(snippets[i].text, redact);
        const std::string_view text = text::trim(cleaned);
        if (text.empty() || budget == 0) {
            continue;
        }
        const std::size_t chars = text::char_count(text);
        if (chars > budget) {
            const std::string_view cut = text::trim(char_prefix(text, budget));
            if (!cut.empty()) {
                pieces.push_back(std::string(cut) + "...");
            }
            break;
        }
        pieces.emplace_back(text);
        budget -= chars;
    }
    return text::join(pieces, "\n");
}

}  // namespace wim_dax::screen_context
