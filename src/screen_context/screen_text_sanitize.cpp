#include "screen_context/screen_text_sanitize.h"

#include "screen_context/prompt_hygiene.h"
#include "text_rules/unicode_chars.h"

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
        text_rules::next_char(text, at);
    }
    return text.substr(0, at);
}

}  // namespace

std::string sanitize_screen_context_text(const std::vector<ContextSnippet>& snippets, bool redact) {
    std::size_t budget = kCharacterBudget;
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < snippets.size() && i < kSnippetsExamined; ++i) {
        const std::string cleaned = clean(snippets[i].text, redact);
        const std::string_view text = text_rules::trim(cleaned);
        if (text.empty() || budget == 0) {
            continue;
        }
        const std::size_t chars = text_rules::char_count(text);
        if (chars > budget) {
            const std::string_view cut = text_rules::trim(char_prefix(text, budget));
            if (!cut.empty()) {
                pieces.push_back(std::string(cut) + "...");
            }
            break;
        }
        pieces.emplace_back(text);
        budget -= chars;
    }
    return text_rules::join(pieces, "\n");
}

}  // namespace wim_dax::screen_context
