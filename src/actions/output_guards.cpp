/*
 * Examines and finishes text by plain string rules, without calling a model.
 * detect_submit_voice_command separates a spoken command at the end from the text before it, by
 * trying a fixed table of phrases in order. Two independent checks judge model output, one by
 * telltale wording and one by comparing its words with a reference. Slot tokens are handled in two
 * steps: all_slots_intact tells whether each token survived exactly once, and restore_slots puts
 * the protected values back, without repeating that check.
 */
#include "actions/output_guards.h"

#include <array>
#include <unordered_set>
#include <vector>

#include "actions/sanitize.h"
#include "actions/text_compare.h"
#include "platform/text/char_class.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "platform/text/utf8.h"
#include "platform/text/words.h"

namespace wim_dax::actions {
namespace {

using settings::AutoSubmitKey;

struct SubmitPhrase {
    std::string_view phrase;
    AutoSubmitKey key;
};

// Order matters because the first match wins: "and send" must precede "send", or "Thanks and send"
// would leave "Thanks and". Phrases are written in ASCII, and the array size must equal the number
// of rows.
constexpr std::array<SubmitPhrase, 15> kSubmitPhrases = {{
    {"send with control enter", AutoSubmitKey::CtrlEnter},
    {"send with ctrl enter", AutoSubmitKey::CtrlEnter},
    {"press control enter", AutoSubmitKey::CtrlEnter},
    {"press ctrl enter", AutoSubmitKey::CtrlEnter},
    {"send with command enter", AutoSubmitKey::CmdEnter},
    {"send with cmd enter", AutoSubmitKey::CmdEnter},
    {"press command enter", AutoSubmitKey::CmdEnter},
    {"press cmd enter", AutoSubmitKey::CmdEnter},
    {"press enter", AutoSubmitKey::Enter},
    {"hit enter", AutoSubmitKey::Enter},
    {"send message", AutoSubmitKey::Enter},
    {"and send", AutoSubmitKey::Enter},
    {"and submit", AutoSubmitKey::Enter},
    {"submit", AutoSubmitKey::Enter},
    {"send", AutoSubmitKey::Enter},
}};

// Works byte by byte, so marks may hold ASCII characters only.
std::string_view strip_trailing(std::string_view text, std::string_view marks) {
    while (!text.empty() && marks.find(text.back()) != std::string_view::npos) {
        text.remove_suffix(1);
    }
    return text;
}

bool is_continuation_byte(char ch) {
    return (static_cast<unsigned char>(ch) & 0xC0) == 0x80;
}

bool ends_with_ignore_ascii_case(std::string_view text, std::string_view phrase) {
    return text.size() >= phrase.size() &&
           text::equals_ignore_ascii_case(text.substr(text.size() - phrase.size()), phrase);
}

// Requires a break before the command, so "resend" does not count as "send". A full stop directly
// before it, with no space, is not a break.
bool separates_command(std::string_view before) {
    const char32_t c = text::last_char(before);
    return text::is_white_space(c) || c == U'(' || c == U',' || c == U'-' || c == U':' ||
           c == U';' || c == U'[';
}

std::optional<SubmitCommand> match_phrase(std::string_view body, const SubmitPhrase& row) {
    if (!ends_with_ignore_ascii_case(body, row.phrase)) {
        return std::nullopt;
    }
    const std::size_t start = body.size() - row.phrase.size();
    // A text that consists of the phrase alone is kept as text. Testing for zero first also
    // ensures that separates_command gets a non-empty string.
    if (start == 0 || is_continuation_byte(body[start]) ||
        !separates_command(body.substr(0, start))) {
        return std::nullopt;
    }
    // "Thanks, send" leaves "Thanks": the space goes first, then the comma. A full stop is not in
    // the list, so a finished sentence keeps its own.
    const std::string_view prefix =
        text::trim(strip_trailing(text::trim_end(body.substr(0, start)), ",:;"));
    if (prefix.empty()) {
        return std::nullopt;
    }
    return SubmitCommand{std::string(prefix), row.key};
}

// Lower-cased words of letters, digits and apostrophes.
std::vector<std::string> tokenize_words(std::string_view text) {
    std::string spaced;
    spaced.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const char32_t c = text::next_char(text, at);
        // Every other character becomes a space: "Don't re-run" gives "don't", "re" and "run".
        // Only ASCII letters are lower-cased.
        if (c == U'\'' || text::is_alphanumeric(c)) {
            spaced += text::to_lower_ascii(text.substr(start, at - start));
        } else {
            spaced += ' ';
        }
    }
    std::vector<std::string> tokens;
    for (const std::string_view word : text::split_white_space(spaced)) {
        tokens.emplace_back(word);
    }
    return tokens;
}

// Counts without overlap. The token must not be empty, as the search would then never advance.
std::size_t count_occurrences(std::string_view text, std::string_view token) {
    std::size_t count = 0;
    for (std::size_t at = text.find(token); at != std::string_view::npos;
         at = text.find(token, at + token.size())) {
        ++count;
    }
    return count;
}

}  // namespace

SubmitCommand detect_submit_voice_command(std::string_view text) {
    // Closing marks are dropped for matching only; when no phrase fits, the caller gets the
    // original text with them.
    const std::string_view body = strip_trailing(text::trim_end(text), ":;?!,.");
    for (const SubmitPhrase& row : kSubmitPhrases) {
        if (std::optional<SubmitCommand> found = match_phrase(body, row)) {
            return *found;
        }
    }
    return {std::string(text), std::nullopt};
}

bool contains_llm_artifacts(std::string_view text) {
    const std::string_view trimmed = text::trim(text);
    if (trimmed.empty()) {
        return false;
    }
    if (has_structural_artifact(text) || looks_like_prompt_leak(text)) {
        return true;
    }
    // The labels below are lower case and must stay so, since they are compared with the
    // lower-cased text, and only at its start.
    const std::string lower = text::to_lower_ascii(trimmed);
    for (const std::string_view label :
         {"here is the cleaned transcript", "here's the cleaned transcript", "cleaned transcript:",
          "corrected transcript:", "final transcript:", "final text:", "rewritten text:"}) {
        if (lower.starts_with(label)) {
            return true;
        }
    }
    return false;
}

bool looks_like_suspicious_output(std::string_view candidate, std::string_view reference) {
    const std::vector<std::string> output = tokenize_words(candidate);
    const std::vector<std::string> fallback = tokenize_words(reference);
    // Without words on both sides there is nothing to compare, and f is a divisor below.
    if (output.empty() || fallback.empty()) {
        return false;
    }
    const std::unordered_set<std::string> known(fallback.begin(), fallback.end());
    std::size_t shared = 0;
    for (const std::string& token : output) {
        // Repeated output words count each time, so the share s below can exceed 1.
        shared += known.contains(token) ? 1 : 0;
    }
    const std::size_t o = output.size();
    const std::size_t f = fallback.size();
    const float s = static_cast<float>(shared) / static_cast<float>(f);
    // Losing two or more words is accepted only while s is at least 0.9: 20 words cut to 18 known
    // ones pass (0.9), 10 cut to 8 do not (0.8).
    const bool shrank = f >= o + 2 && s < 0.9f;
    bool length = false;
    if (f > 4) {
        length = shrank;
    } else {
        const bool grew = s < 0.9f && o >= f + 3;
        // Short references have their own rules: three or more extra words with a low share, two
        // words reduced to one, or four words that shrank.
        length = grew || (f == 2 && s < 0.99f && o == 1) || (f == 4 && shrank);
    }
    const float q = static_cast<float>(o) / static_cast<float>(f);
    // The more the text grew, the more of the reference must remain. With 5 reference words and 16
    // output words, q is 3.2 and the limit 0.85, so 4 shared words (0.8) count as expansion.
    const float threshold = q > 4.0f ? 0.95f : q > 3.0f ? 0.85f : 0.6f;
    const bool expansion = o > 2 * f && o >= f + 10 && s < threshold;
    return length || expansion;
}

bool all_slots_intact(const SlotMap& slots, std::string_view text) {
    for (const auto& [token, value] : slots) {
        if (count_occurrences(text, token) != 1) {
            return false;
        }
    }
    return true;
}

std::string restore_slots(const SlotMap& slots, std::string_view text) {
    std::string out(text);
    for (const auto& [token, value] : slots) {
        std::string replaced;
        std::size_t from = 0;
        for (std::size_t at = out.find(token); at != std::string::npos;
             at = out.find(token, from)) {
            // The search resumes behind the token in the old string, so a value that contains its
            // own token is not expanded again.
            replaced.append(out, from, at - from);
            replaced += value;
            from = at + token.size();
        }
        replaced.append(out, from);
        out = std::move(replaced);
    }
    return out;
}

}  // namespace wim_dax::actions
