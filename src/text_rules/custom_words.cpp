/*
 * Corrects a text by sliding over its words and comparing windows of three, two and then one word
 * with the custom words. Window and custom word are brought to the same form, lower-cased and run
 * together, then scored by edit distance, with a discount when their Soundex codes agree. The best
 * match under the threshold replaces the whole window, while the spoken casing and the outer
 * punctuation are carried over. The text is rebuilt with single spaces, so the original white
 * space is lost even where nothing matches.
 */
#include "text_rules/custom_words.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>

#include "platform/text/char_class.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "platform/text/utf8.h"
#include "platform/text/words.h"
#include "text_rules/word_similarity.h"

namespace wim_dax::text_rules {
namespace {

constexpr std::size_t kMaxWindowWords = 3;
constexpr std::size_t kMaxWindowBytes = 50;
constexpr double kSoundexBonus = 0.3;

bool not_alphanumeric(char32_t c) {
    return !text::is_alphanumeric(c);
}

// A custom word with its comparison forms worked out once per call. `written` points into the
// caller's list, which must outlive this.
struct CustomWord {
    const std::string* written;
    std::string key;
    std::u32string key_chars;
    std::string soundex;
};

std::vector<CustomWord> prepare(const std::vector<std::string>& custom_words) {
    std::vector<CustomWord> prepared;
    prepared.reserve(custom_words.size());
    for (const std::string& word : custom_words) {
        std::string key = text::to_lower(word);
        // Windows are joined without spaces, so the key must have none either: "Open AI" becomes
        // "openai" and can meet the spoken words "open" and "ai".
        std::erase(key, ' ');
        std::u32string chars = decode_chars(key);
        std::string code = soundex(key);
        prepared.push_back({&word, std::move(key), std::move(chars), std::move(code)});
    }
    return prepared;
}

// The largest distance that could still give a score under `bound`.
std::size_t distance_limit(double bound, std::size_t longer, double factor) {
    // The score formula in best() solved for the distance. With bound 0.2, longer 10 and factor
    // 0.3 this gives 6.67, so at most 6 edits.
    const double limit = bound * static_cast<double>(longer) / factor;
    // A distance can't exceed the longer length, so a higher limit is pointless. The negated test
    // also sends a NaN this way, which must not reach the cast.
    if (!(limit < static_cast<double>(longer))) {
        return longer;
    }
    // The small addition keeps a limit such as 2.9999999999999996 from being cut to 2. Letting one
    // distance too many through does no harm, as best() still tests the exact score.
    return static_cast<std::size_t>(limit + 1e-9);
}

// Scores the custom words against one window text.
class WindowScorer {
public:
    // Holds the words by reference, so the list must outlive the scorer.
    WindowScorer(const std::vector<CustomWord>& words, double threshold)
        : words_(words), threshold_(threshold) {}

    // The custom word closest to the window text, if any scores under the threshold.
    const CustomWord* best(std::string_view window) {
        const std::u32string chars = decode_chars(window);
        const std::string window_code = soundex(window);
        const CustomWord* best = nullptr;
        double best_score = std::numeric_limits<double>::infinity();
        for (const CustomWord& word : words_) {
            const std::size_t longer = std::max(window.size(), word.key.size());
            const std::size_t difference = window.size() > word.key.size()
                                               ? window.size() - word.key.size()
                                               : word.key.size() - window.size();
            // Skips words whose byte length is too far off before any distance is computed: 2
            // bytes are allowed up to a length of 11, and 5 at a length of 20.
            if (difference > std::max<std::size_t>(2, longer / 4)) {
                continue;
            }
            // Two texts without ASCII letters have no code to compare.
            const double factor =
                !window_code.empty() && window_code == word.soundex ? kSoundexBonus : 1.0;
            // The limit tightens with each better match, so later words have to beat the best so
            // far.
            const std::size_t limit =
                distance_limit(std::min(best_score, threshold_), longer, factor);
            const std::size_t distance =
                bounded_levenshtein_distance(chars, word.key_chars, limit, row_);
            if (distance > limit) {
                continue;
            }
            // One edit in eight bytes scores 0.125, or 0.0375 when the Soundex codes agree.
            const double score =
                static_cast<double>(distance) / static_cast<double>(longer) * factor;
            // Both tests are strict: on a tie the earlier custom word stays, and a threshold of 0
            // accepts nothing, not even an exact match.
            if (score < best_score && score < threshold_) {
                best = &word;
                best_score = score;
            }
        }
        return best;
    }

private:
    const std::vector<CustomWord>& words_;
    double threshold_;
    std::vector<std::size_t> row_;
};

// "CHAT" gives all capitals and "Chat" a capital first letter; otherwise the custom word keeps the
// casing it was written in. The all-capitals test comes first, so a lone "A" counts as all
// capitals.
std::string cased_like(std::string_view spoken, const std::string& written) {
    if (!spoken.empty() &&
        !text::any_char(spoken, [](char32_t c) { return !text::is_uppercase(c); })) {
        return text::to_upper(written);
    }
    std::size_t at = 0;
    if (!spoken.empty() && text::is_uppercase(text::next_char(spoken, at))) {
        return text::upper_first(written);
    }
    return written;
}

// The words of the window, already without their affixes and lower-cased, run together.
std::string window_text(const std::vector<std::string>& cores, std::size_t from,
                        std::size_t count) {
    std::string text;
    for (std::size_t i = from; i < from + count; ++i) {
        text += cores[i];
    }
    return text;
}

}  // namespace

// Both results are views into `word` and last only as long as its text. "(hello)," gives "(" and
// "),".
std::pair<std::string_view, std::string_view> split_word_affixes(std::string_view word) {
    const std::string_view rest = text::trim_start_if(word, not_alphanumeric);
    const std::string_view prefix = word.substr(0, word.size() - rest.size());
    if (rest.empty()) {
        return {prefix, {}};
    }
    const std::string_view core = text::trim_end_if(rest, not_alphanumeric);
    return {prefix, rest.substr(core.size())};
}

std::string apply_custom_words(std::string_view text, const std::vector<std::string>& custom_words,
                               double threshold) {
    const std::vector<CustomWord> prepared = prepare(custom_words);
    WindowScorer scorer(prepared, threshold);
    const std::vector<std::string_view> words = text::split_white_space(text);
    // Runs parallel to `words`, index by index. Computed up front because a word can appear in up
    // to six windows.
    std::vector<std::string> cores;
    cores.reserve(words.size());
    for (const std::string_view word : words) {
        cores.push_back(text::to_lower(text::trim_if(word, not_alphanumeric)));
    }
    std::vector<std::string> pieces;
    for (std::size_t p = 0; p < words.size();) {
        std::optional<std::size_t> taken;
        // Longest window first, so that a two-word match wins over a match of its first word
        // alone. The minimum keeps the window inside the text.
        for (std::size_t n = std::min(kMaxWindowWords, words.size() - p); n > 0 && !taken; --n) {
            const std::string window = window_text(cores, p, n);
            // A window is empty when its words hold only punctuation; such words pass through
            // unchanged.
            if (window.empty() || window.size() > kMaxWindowBytes) {
                continue;
            }
            const CustomWord* match = scorer.best(window);
            if (match == nullptr) {
                continue;
            }
            // The prefix and casing come from the first word and the suffix from the last;
            // punctuation between them is dropped. "(chat bot)," with the custom word "ChatBot"
            // becomes "(ChatBot),".
            pieces.push_back(std::string(split_word_affixes(words[p]).first) +
                             cased_like(words[p], *match->written) +
                             std::string(split_word_affixes(words[p + n - 1]).second));
            taken = n;
        }
        if (!taken) {
            pieces.emplace_back(words[p]);
        }
        // Steps over every word of a match, so replaced words are not matched again.
        p += taken.value_or(1);
    }
    return text::join(pieces, " ");
}

}  // namespace wim_dax::text_rules
