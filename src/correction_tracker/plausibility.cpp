#include "correction_tracker/plausibility.h"

#include <algorithm>
#include <array>

#include "platform/text/char_class.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "platform/text/utf8.h"
#include "platform/text/words.h"
#include "text_rules/jaro_winkler.h"
#include "text_rules/word_similarity.h"

namespace wim_dax::correction_tracker {
namespace {

using text_rules::decode_chars;

constexpr double kSameLettersScore = 0.92;
constexpr double kSpokenSymbolScore = 0.95;

constexpr auto kNumberWords = std::to_array<std::string_view>(
    {"zero",     "one",     "two",     "three",     "four",     "five",     "six",
     "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",   "thirteen",
     "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen", "twenty"});

struct SpokenSymbol {
    std::string_view word;
    std::string_view symbol;
};

constexpr auto kSpokenSymbols = std::to_array<SpokenSymbol>({{"at", "@"},
                                                             {"dot", "."},
                                                             {"period", "."},
                                                             {"dash", "-"},
                                                             {"hyphen", "-"},
                                                             {"slash", "/"},
                                                             {"forwardslash", "/"},
                                                             {"backslash", "\\"},
                                                             {"underscore", "_"}});

// Everyday words: a large change of one of them is a rewrite, not a misheard word.
constexpr auto kCommonWords = std::to_array<std::string_view>(
    {"go",     "use",   "using",  "going",    "went",      "gone",    "run",      "running",
     "ran",    "walk",  "walked", "walking",  "skip",      "skipped", "skipping", "jump",
     "jumped", "sit",   "stand",  "call",     "called",    "calling", "text",     "texted",
     "send",   "sent",  "buy",    "sell",     "read",      "write",   "record",   "recording",
     "import", "take",  "took",   "taken",    "make",      "made",    "give",     "gave",
     "get",    "got",   "put",    "say",      "said",      "tell",    "told",     "good",
     "great",  "nice",  "kind",   "big",      "large",     "small",   "little",   "fast",
     "slow",   "happy", "glad",   "sad",      "bad",       "old",     "new",      "young",
     "long",   "short", "high",   "low",      "dog",       "cat",     "car",      "bus",
     "day",    "week",  "month",  "year",     "man",       "woman",   "boy",      "girl",
     "house",  "home",  "room",   "box",      "loan",      "user",    "other",    "phrase",
     "key",    "keys",  "today",  "tomorrow", "yesterday", "morning", "evening",  "night",
     "here",   "there", "or"});

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view word) {
    return std::ranges::find(list, word) != list.end();
}

bool is_symbol_char(char32_t c) {
    return text::is_alphanumeric(c) || c == U'-' || c == U'.' || c == U'/' || c == U'@' ||
           c == U'\\' || c == U'_';
}

template <typename Keep>
std::string kept_chars(std::string_view text, Keep keep) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        if (keep(text::next_char(text, at))) {
            out.append(text.substr(start, at - start));
        }
    }
    return out;
}

// The original's words with spoken symbols replaced, or none when no word was one.
std::optional<std::string> spell_symbols(const std::vector<std::string>& words) {
    std::string out;
    bool replaced = false;
    for (const std::string& word : words) {
        const auto symbol = std::ranges::find(kSpokenSymbols, word, &SpokenSymbol::word);
        if (symbol == kSpokenSymbols.end()) {
            out += word;
            continue;
        }
        out += symbol->symbol;
        replaced = true;
    }
    return replaced ? std::optional(out) : std::nullopt;
}

// A large change of one common word passes only when both share a long beginning.
bool single_word_change_allowed(const std::string& a, const std::string& b) {
    const std::u32string left = decode_chars(a);
    const std::u32string right = decode_chars(b);
    if (text_rules::damerau_levenshtein_distance(left, right) < 3 ||
        (!listed(kCommonWords, a) && !listed(kCommonWords, b))) {
        return true;
    }
    if (a.size() < 3 || b.size() < 3) {
        return false;
    }
    const auto shared = std::ranges::mismatch(left, right).in1 - left.begin();
    return static_cast<std::size_t>(shared) * 100 / std::min(a.size(), b.size()) >= 60;
}

bool is_mark(char32_t c) {
    return !text::is_alphanumeric(c) && !text::is_white_space(c);
}

struct EdgeMarks {
    std::string_view leading;
    std::string_view trailing;
    bool operator==(const EdgeMarks&) const = default;
};

EdgeMarks edge_marks(std::string_view phrase) {
    const std::string_view from_first = text::trim_start_if(phrase, is_mark);
    return {phrase.substr(0, phrase.size() - from_first.size()),
            phrase.substr(text::trim_end_if(phrase, is_mark).size())};
}

bool adds_unspoken_digit(const TextProfile& original, const TextProfile& corrected) {
    if (!corrected.has_digit || original.has_digit) {
        return false;
    }
    return std::ranges::none_of(original.words,
                                [](const std::string& w) { return listed(kNumberWords, w); });
}

bool only_adds_or_cuts_words(const TextProfile& original, const TextProfile& corrected) {
    const std::size_t a = text::char_count(original.compact);
    const std::size_t b = text::char_count(corrected.compact);
    const std::size_t lo = std::min(a, b);
    const std::size_t hi = std::max(a, b);
    return lo >= 4 && hi >= lo + 3 &&
           (original.compact.find(corrected.compact) != std::string::npos ||
            corrected.compact.find(original.compact) != std::string::npos);
}

std::optional<double> similarity_score(const TextProfile& original, const TextProfile& corrected) {
    const std::u32string a = decode_chars(original.compact);
    const std::u32string b = decode_chars(corrected.compact);
    const std::size_t v = text_rules::damerau_levenshtein_distance(a, b);
    const std::size_t w = std::max(a.size(), b.size());
    const std::size_t m = std::min(a.size(), b.size());
    if (w == 0) {
        return std::nullopt;
    }
    const double s = std::max(1.0 - static_cast<double>(v) / static_cast<double>(w),
                              text_rules::jaro_winkler(a, b));
    if (v == 1 && m >= 3) {
        return std::max(s, 0.90);
    }
    if (m >= 5 && v == 2 && s >= 0.72) {
        return std::max(s, 0.82);
    }
    const bool single = original.word_count == 1 && corrected.word_count == 1;
    if (m >= 5 && s >= (single ? 0.74 : 0.80)) {
        return s;
    }
    return std::nullopt;
}

}  // namespace

std::optional<TextProfile> profile_text(std::string_view phrase) {
    TextProfile profile;
    for (const std::string_view piece : text::split_white_space(phrase)) {
        std::string word = text::to_lower(kept_chars(piece, text::is_alphanumeric));
        if (!word.empty()) {
            profile.words.push_back(std::move(word));
        }
    }
    profile.spaced = text::join(profile.words, " ");
    profile.compact = text::join(profile.words, "");
    profile.symbolic = text::to_lower(kept_chars(phrase, is_symbol_char));
    profile.word_count = profile.words.size();
    profile.has_digit =
        std::ranges::any_of(profile.compact, [](char c) { return c >= '0' && c <= '9'; });
    if (!text::any_char(profile.compact, text::is_alphabetic)) {
        return std::nullopt;
    }
    return profile;
}

std::optional<double> plausibility_score(std::string_view original, std::string_view corrected) {
    const auto from = profile_text(original);
    const auto to = profile_text(corrected);
    if (!from || !to) {
        return std::nullopt;
    }
    const bool spells_symbols = spell_symbols(from->words) == to->symbolic;
    if (edge_marks(original) != edge_marks(corrected) && !spells_symbols) {
        return std::nullopt;
    }
    if (original != corrected && text::to_lower(original) == text::to_lower(corrected)) {
        return kSameLettersScore;
    }
    if (from->spaced == to->spaced) {
        return std::nullopt;
    }
    if (from->compact == to->compact) {
        return kSameLettersScore;
    }
    if (adds_unspoken_digit(*from, *to) || only_adds_or_cuts_words(*from, *to)) {
        return std::nullopt;
    }
    if (spells_symbols) {
        return kSpokenSymbolScore;
    }
    if (from->word_count == 1 && to->word_count == 1 &&
        !single_word_change_allowed(from->words[0], to->words[0])) {
        return std::nullopt;
    }
    return similarity_score(*from, *to);
}

LearnedPair learned_pair(std::string_view original, std::string_view corrected) {
    const std::string_view from = text::trim(original);
    const std::string_view to = text::trim(corrected);
    const EdgeMarks a = edge_marks(from);
    const EdgeMarks b = edge_marks(to);
    const std::size_t lead = a.leading == b.leading ? a.leading.size() : 0;
    const std::size_t trail = a.trailing == b.trailing ? a.trailing.size() : 0;
    // A phrase of marks alone is both edges at once, and no correction either way.
    if (lead + trail >= std::min(from.size(), to.size())) {
        return {std::string(from), std::string(to)};
    }
    return {std::string(from.substr(lead, from.size() - lead - trail)),
            std::string(to.substr(lead, to.size() - lead - trail))};
}

}  // namespace wim_dax::correction_tracker
