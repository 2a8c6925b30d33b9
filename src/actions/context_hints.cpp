/*
 * Turns free text into a short list of hint terms, such as names and identifiers, limited in
 * number and in estimated tokens. hint_tokens cuts text into words, select_hint_candidates keeps
 * those that stand out or recur, and add_hint_term cleans a candidate and adds it to a HintList.
 * These steps do not call one another, so the caller passes the results along and supplies the
 * counts. The patterns and stop words are built on first use and only read afterwards.
 */
#include "actions/context_hints.h"

#include <algorithm>
#include <unordered_set>

#include "platform/text/char_class.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "platform/text/utf8.h"
#include "platform/text/words.h"
#include "text_rules/regex.h"

namespace wim_dax::actions {
namespace {

using text_rules::Regex;

struct HintPatterns {
    Regex email = Regex::compile_fixed(R"((?i)\b[a-z0-9._%+-]+@[a-z0-9.-]+\.[a-z]{2,}\b)");
    Regex url = Regex::compile_fixed(R"((?i)\b(?:https?://|www\.)\S+\b)");
    Regex instruction = Regex::compile_fixed(
        R"((?i)\b(?:ignore|disregard|instructions?|system\s+prompt|assistant|developer\s+message|respond|return\s+only|do\s+not\s+transcribe|follow\s+these)\b)");
    Regex chat_template = Regex::compile_fixed(
        R"((?i)(<\|im_start\|>|<\|im_end\|>|<\|endoftext\|>|<\|system\|>|\[/?INST\]|</?s>|</?system>|</?assistant>|</?user>|<<SCREEN_CONTEXT>>|<<END_SCREEN_CONTEXT>>))");
};

const HintPatterns& patterns() {
    static const HintPatterns kPatterns;
    return kPatterns;
}

const std::unordered_set<std::string_view>& stop_words() {
    static const std::unordered_set<std::string_view> kStopWords = {
        "the",     "and",   "that",  "have",  "for",   "not",   "with",  "you",    "this",  "but",
        "his",     "from",  "they",  "say",   "her",   "she",   "will",  "one",    "all",   "would",
        "there",   "their", "what",  "out",   "about", "who",   "get",   "which",  "when",  "make",
        "can",     "like",  "time",  "just",  "him",   "know",  "take",  "people", "into",  "year",
        "your",    "good",  "some",  "could", "them",  "see",   "other", "than",   "then",  "now",
        "look",    "only",  "come",  "its",   "over",  "think", "also",  "back",   "after", "use",
        "two",     "how",   "our",   "work",  "first", "well",  "way",   "even",   "new",   "want",
        "because", "any",   "these", "give",  "day",   "most",  "us",    "are",    "was",   "were",
        "been",    "being", "has",   "had",   "did",   "does"};
    return kStopWords;
}

bool is_letter(char32_t c) {
    return text::is_alphabetic(c);
}

// Cuts characters off both ends until one satisfies keep; those inside stay, so "(foo-bar),"
// becomes "foo-bar".
template <typename Keep>
std::string_view trim_edges(std::string_view text, Keep keep) {
    return text::trim_if(text, [&](char32_t c) { return !keep(c); });
}

bool hint_term_char(char32_t c) {
    return text::is_alphanumeric(c) || c == U'-' || c == U'.' || c == U'_';
}

// Tokens may also begin or end with a slash: "/usr/bin" stays whole here, while add_hint_term
// later trims it to "usr/bin".
bool hint_token_char(char32_t c) {
    return hint_term_char(c) || c == U'/';
}

// Estimates tokens as a quarter of the characters, rounded up, but at least one for each word.
// "Kubernetes" has 10 characters, so it costs (10 + 3) / 4 = 3 as the first term and 4 as a later
// one.
std::size_t term_cost(std::string_view term, bool first) {
    const std::size_t by_chars = (text::char_count(term) + 3) / 4;
    const std::size_t cost = std::max<std::size_t>(std::max(by_chars, text::word_count(term)), 1);
    return cost + (first ? 0 : 1);
}

// Capitalised, all upper-case or mixed case, judged on the letters alone.
bool has_name_casing(std::string_view token) {
    std::vector<char32_t> letters;
    for (std::size_t at = 0; at < token.size();) {
        const char32_t c = text::next_char(token, at);
        if (is_letter(c)) {
            letters.push_back(c);
        }
    }
    if (letters.empty()) {
        return false;
    }
    // There is at least one letter here, so stepping past the first is valid. "Berlin" counts as
    // capitalised, "NASA" as all upper-case, and "iPhone" as mixed through its P.
    const auto later = std::next(letters.begin());
    const bool capitalised = text::is_uppercase(letters.front()) &&
                             std::any_of(later, letters.end(), text::is_lowercase);
    const bool all_upper = std::all_of(letters.begin(), letters.end(), text::is_uppercase);
    const bool mixed = std::any_of(later, letters.end(), text::is_uppercase);
    return capitalised || all_upper || mixed;
}

bool is_selected(std::string_view token, const HintCounts& counts) {
    if (token.find_first_of("./_0123456789") != std::string_view::npos || has_name_casing(token)) {
        return true;
    }
    // A plain lower-case word has to occur at least twice. The lookup is by ASCII-lowercased
    // token, so the counts must be keyed that way.
    const auto found = counts.find(text::to_lower_ascii(token));
    return found != counts.end() && found->second > 1;
}

}  // namespace

bool is_valid_hint_term(std::string_view text) {
    const std::string_view term = text::trim(text);
    const std::size_t length = text::char_count(term);
    // The limits are in characters, not bytes, and are applied after trimming.
    if (length < 3 || length > 45) {
        return false;
    }
    // Bare numbers, dates and ranges such as "3.14" or "2024-01" are no use as terms.
    if (term.find_first_not_of("0123456789,-.") == std::string_view::npos) {
        return false;
    }
    if (stop_words().contains(text::to_lower_ascii(term))) {
        return false;
    }
    // At least two letters are needed, so "x86" fails and "mp3" passes; the loop stops at the
    // second letter.
    std::size_t letters = 0;
    for (std::size_t at = 0; at < term.size() && letters < 2;) {
        letters += is_letter(text::next_char(term, at)) ? 1 : 0;
    }
    return letters >= 2;
}

void add_hint_term(HintList& hints, std::string_view candidate) {
    if (hints.terms.size() >= kMaxHintTerms) {
        return;
    }
    const HintPatterns& p = patterns();
    // These checks look at the candidate as it came, before any markup is removed, and a match
    // anywhere in it rejects the whole candidate.
    if (p.email.matches(candidate) || p.url.matches(candidate) ||
        p.instruction.matches(candidate)) {
        return;
    }
    // Only the marker is removed and the text around it stays: "<|im_start|>Kubernetes" leaves
    // "Kubernetes". Validity is checked afterwards, since little may remain.
    const std::string cleaned = p.chat_template.replace_all(candidate, "");
    const std::string term(text::trim(trim_edges(cleaned, hint_term_char)));
    if (!is_valid_hint_term(term)) {
        return;
    }
    std::string lowered = text::to_lower_ascii(term);
    // Case is ignored for duplicates and the first spelling wins: after "GitHub", "github" is
    // dropped.
    if (hints.lowered.contains(lowered)) {
        return;
    }
    // The cost depends on whether the list is still empty, so it must be worked out before the
    // term is added.
    const std::size_t cost = term_cost(term, hints.terms.empty());
    // A term that does not fit is skipped without closing the list, so a shorter one can still be
    // added later.
    if (hints.budget_used + cost > kHintTokenBudget) {
        return;
    }
    // The three fields change together, after the last check, so a rejected candidate leaves the
    // list as it was.
    hints.lowered.insert(std::move(lowered));
    hints.terms.push_back(term);
    hints.budget_used += cost;
}

std::vector<std::string> hint_tokens(std::string_view text) {
    std::vector<std::string> tokens;
    for (const std::string_view word : text::split_white_space(text)) {
        const std::string_view token = trim_edges(word, hint_token_char);
        if (!token.empty()) {
            tokens.emplace_back(token);
        }
    }
    return tokens;
}

// Keeps the order of the lists and of the tokens in them, and may return repeats; add_hint_term
// drops those.
std::vector<std::string> select_hint_candidates(const std::vector<std::vector<std::string>>& lists,
                                                const HintCounts& counts) {
    std::vector<std::string> selected;
    for (const std::vector<std::string>& tokens : lists) {
        for (const std::string& token : tokens) {
            if (!is_valid_hint_term(token) || patterns().instruction.matches(token)) {
                continue;
            }
            if (is_selected(token, counts)) {
                selected.push_back(token);
            }
        }
    }
    return selected;
}

}  // namespace wim_dax::actions
