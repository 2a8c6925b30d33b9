#include "text_rules/filler_words.h"

#include <array>
#include <map>
#include <mutex>

#include "platform/text/char_class.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "platform/text/words.h"

namespace wim_dax::text_rules {
namespace {

using Words = std::span<const std::string_view>;

constexpr std::array<std::string_view, 15> kEnglish = {"uh",   "um", "uhm", "umm", "uhh",
                                                       "uhhh", "ah", "hmm", "hm",  "mmm",
                                                       "mm",   "mh", "eh",  "ehh", "ha"};
constexpr std::array<std::string_view, 4> kSpanish = {"ehm", "mmm", "hmm", "hm"};
constexpr std::array<std::string_view, 4> kPortuguese = {"ahm", "hmm", "mmm", "hm"};
constexpr std::array<std::string_view, 4> kFrench = {"euh", "hmm", "hm", "mmm"};
constexpr std::array<std::string_view, 5> kGerman = {"äh", "ähm", "hmm", "hm", "mmm"};
constexpr std::array<std::string_view, 4> kItalianCzech = {"ehm", "hmm", "mmm", "hm"};
constexpr std::array<std::string_view, 3> kPolishTurkishVietnamese = {"hmm", "mmm", "hm"};
constexpr std::array<std::string_view, 4> kRussianUkrainian = {"хм", "ммм", "hmm", "mmm"};
constexpr std::array<std::string_view, 2> kHummed = {"hmm", "mmm"};
// Lacks "um", "eh" and "ha" from the English list. A filler here is deleted wherever it stands
// alone, and "um", for one, is an ordinary word in Portuguese and German.
constexpr std::array<std::string_view, 12> kOther = {"uh",  "uhm", "umm", "uhh", "uhhh", "ah",
                                                     "hmm", "hm",  "mmm", "mm",  "mh",   "ehh"};

// Without a separator the search gives npos and the whole code is kept: "en-US" and "en" both give
// "en".
std::string_view language_prefix(std::string_view language) {
    return language.substr(0, language.find_first_of("_-"));
}

// The word boundaries keep "um" from being cut out of "umbrella". One comma or period after the
// filler goes with it, so "Um, so" leaves " so". Escaping makes signs in a custom word match
// literally.
std::string filler_pattern(std::string_view word) {
    return "(?i)\\b" + regex_escape(word) + "\\b[,.]?";
}

// The compiled built-in patterns of each prefix, built on first use and shared.
const std::vector<Regex>& builtin_patterns(std::string_view prefix) {
    static std::mutex mutex;
    // Callers keep using the returned reference after the lock is released. That holds because map
    // entries don't move on insertion and are never changed or erased here; a cache that evicts or
    // rehashes its values in place would break it.
    static std::map<std::string, std::vector<Regex>, std::less<>> cache;
    std::lock_guard lock(mutex);
    auto found = cache.find(prefix);
    if (found != cache.end()) {
        return found->second;
    }
    std::vector<Regex> patterns;
    for (const std::string_view word : builtin_filler_words(prefix)) {
        patterns.push_back(Regex::compile_fixed(filler_pattern(word)));
    }
    return cache.emplace(std::string(prefix), std::move(patterns)).first->second;
}

const Regex& filler_whitespace_regex() {
    static const Regex regex = Regex::compile_fixed(R"(\s{2,})");
    return regex;
}

bool is_stutter_letter(char32_t c) {
    return (c < 0x80 && text::is_alphabetic(c)) || (c >= 0xAA && text::is_alphabetic(c));
}

// A token of at most two bytes, all letters, said three or more times in a row is kept once.
std::vector<std::string_view> collapse_stutters(const std::vector<std::string_view>& tokens) {
    std::vector<std::string_view> kept;
    for (std::size_t i = 0; i < tokens.size();) {
        const std::string lower = text::to_lower(tokens[i]);
        std::size_t run = 1;
        // The size is in bytes: two ASCII letters or one accented or Cyrillic letter qualify,
        // while a Chinese character takes three bytes and is never collapsed. Attached punctuation
        // also rules a token out.
        if (lower.size() <= 2 && !lower.empty() &&
            !text::any_char(lower, [](char32_t c) { return !is_stutter_letter(c); })) {
            while (i + run < tokens.size() && text::to_lower(tokens[i + run]) == lower) {
                ++run;
            }
        }
        // The first token of a run is kept with its own casing. A run of two advances by one, so
        // "no no" stays as it is, while "no no no" becomes "no".
        kept.push_back(tokens[i]);
        i += run >= 3 ? run : 1;
    }
    return kept;
}

}  // namespace

std::span<const std::string_view> builtin_filler_words(std::string_view language) {
    const std::string_view prefix = language_prefix(language);
    if (prefix == "en") {
        return kEnglish;
    }
    if (prefix == "es") {
        return kSpanish;
    }
    if (prefix == "pt") {
        return kPortuguese;
    }
    if (prefix == "fr") {
        return kFrench;
    }
    if (prefix == "de") {
        return kGerman;
    }
    if (prefix == "it" || prefix == "cs") {
        return kItalianCzech;
    }
    if (prefix == "pl" || prefix == "tr" || prefix == "vi") {
        return kPolishTurkishVietnamese;
    }
    if (prefix == "ru" || prefix == "uk") {
        return kRussianUkrainian;
    }
    if (prefix == "ar" || prefix == "ja" || prefix == "ko" || prefix == "zh") {
        return kHummed;
    }
    if (prefix == "auto") {
        return {};
    }
    // Takes every prefix not named above, including an empty one. The comparisons are
    // case-sensitive, so "EN" ends up here too.
    return kOther;
}

std::vector<Regex> custom_filler_patterns(const std::vector<std::string>& words) {
    std::vector<Regex> patterns;
    for (const std::string& word : words) {
        if (auto regex = Regex::compile(filler_pattern(word))) {
            patterns.push_back(std::move(*regex));
        }
    }
    return patterns;
}

std::string remove_filler_words(
    std::string_view text, std::string_view language,
    const std::optional<std::vector<std::string>>& custom_filler_words) {
    std::vector<Regex> custom;
    if (custom_filler_words) {
        custom = custom_filler_patterns(*custom_filler_words);
    }
    // `custom` is declared outside so that it outlives this reference. Both arms are lvalues, so
    // no patterns are copied.
    const std::vector<Regex>& patterns =
        custom_filler_words ? custom : builtin_patterns(language_prefix(language));
    std::string cleaned(text);
    // Each pattern works on the output of the one before. The gaps left behind are closed by the
    // split below, and a text of nothing but fillers comes out empty.
    for (const Regex& pattern : patterns) {
        cleaned = pattern.replace_all(cleaned, "");
    }
    std::string joined;
    for (const std::string_view token : collapse_stutters(text::split_white_space(cleaned))) {
        if (!joined.empty()) {
            joined += ' ';
        }
        joined += token;
    }
    return std::string(text::trim(filler_whitespace_regex().replace_all(joined, " ")));
}

}  // namespace wim_dax::text_rules
