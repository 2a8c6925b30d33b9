/*
 * Builds timed segments from token texts and start times in three passes: tokens get an end time,
 * are joined into words at each word-start mark, and the words are joined into segments at
 * sentence punctuation. Each pass reads only the result of the one before and keeps its order, so
 * the times must come in ascending order for the ranges to make sense.
 */
#include "stt/engines/parakeet/parakeet_timing.h"

#include <algorithm>

#include "platform/text/trim.h"
#include "stt/engines/text.h"

namespace wim_dax::stt::engines::parakeet {
namespace {

constexpr float kLastTokenSeconds = 0.05f;

bool starts_word(std::string_view text) {
    return text.starts_with(' ') || text.starts_with(kWordBoundary);
}

// Appends the word made of `pieces` when its trimmed text is not empty.
void finish_word(std::span<const TokenTiming> pieces, std::vector<WordTiming>& words) {
    if (pieces.empty()) {
        return;
    }
    std::string text;
    for (const auto& token : pieces) {
        std::string_view piece = token.text;
        if (piece.starts_with(kWordBoundary)) {
            piece.remove_prefix(kWordBoundary.size());
        } else if (piece.starts_with(' ')) {
            piece.remove_prefix(1);
        }
        text += piece;
    }
    const std::string_view trimmed = text::trim(text);
    if (!trimmed.empty()) {
        words.push_back({std::string(trimmed), pieces.front().start, pieces.back().end});
    }
}

}  // namespace

std::vector<TokenTiming> build_token_timings(std::span<const float> timestamps,
                                             std::span<const std::string> tokens) {
    std::vector<TokenTiming> timings;
    const std::size_t count = std::min(timestamps.size(), tokens.size());
    for (std::size_t i = 0; i < count; ++i) {
        // The test is on timestamps, not tokens, so a surplus timestamp still ends the last token.
        // Starts of 0.4, 0.4 and 0.8 give ends of 0.4, 0.8 and 0.85: a token sharing its frame
        // with the next has no length.
        const float end =
            i + 1 < timestamps.size() ? timestamps[i + 1] : timestamps[i] + kLastTokenSeconds;
        timings.push_back({tokens[i], timestamps[i], end, text::trim(tokens[i]).empty()});
    }
    return timings;
}

std::vector<WordTiming> group_words(std::span<const TokenTiming> tokens) {
    std::vector<WordTiming> words;
    std::vector<TokenTiming> current;
    for (const auto& token : tokens) {
        // Blank tokens neither open a word nor stretch the end of the current one.
        if (token.is_blank) {
            continue;
        }
        if (starts_word(token.text)) {
            finish_word(current, words);
            current.clear();
        }
        current.push_back(token);
    }
    // A word is otherwise closed only by the start of the next, so the last one is closed here.
    finish_word(current, words);
    return words;
}

std::vector<TranscriptionSegment> group_segments(std::span<const WordTiming> words) {
    std::vector<TranscriptionSegment> segments;
    std::size_t first = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const bool sentence_end = words[i].text.find_first_of(".!?") != std::string::npos;
        // The last word closes its segment even without punctuation: "Hi." "how" "are" gives "Hi."
        // and "how are".
        if (!sentence_end && i + 1 < words.size()) {
            continue;
        }
        TranscriptionSegment segment{words[first].start, words[i].end, {}};
        for (std::size_t w = first; w <= i; ++w) {
            segment.text += (w == first ? "" : " ") + words[w].text;
        }
        segments.push_back(std::move(segment));
        first = i + 1;
    }
    return segments;
}

std::vector<TranscriptionSegment> build_parakeet_segments(std::span<const float> timestamps,
                                                          std::span<const std::string> tokens) {
    if (timestamps.empty() || tokens.empty()) {
        return {};
    }
    const auto timings = build_token_timings(timestamps, tokens);
    const auto words = group_words(timings);
    return group_segments(words);
}

}  // namespace wim_dax::stt::engines::parakeet
