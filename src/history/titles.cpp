/*
 * Builds an entry's titles from its texts, or from its duration and time when no text will do.
 * Each candidate text is reduced to its first sentence, stripped of closing marks and shortened,
 * and the first usable one wins. The result also records whether a text or the time supplied the
 * title.
 */
#include "history/titles.h"

#include <fmt/core.h>

#include "history/local_time.h"
#include "platform/text/char_class.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"

namespace wim_dax::history {
namespace {

// Some letter or number: punctuation and symbols alone name nothing.
bool has_meaningful_text(std::string_view text) {
    return text::any_char(text, text::is_alphanumeric);
}

bool ends_sentence(char32_t c) {
    return c == '\n' || c == '!' || c == '.' || c == '?';
}

std::string_view first_sentence(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        if (ends_sentence(text::next_char(text, at))) {
            // The offset is already past the mark, so "Hello. Bye" gives "Hello." with its dot.
            return text.substr(0, at);
        }
    }
    return text;
}

std::string_view without_closing_marks(std::string_view text) {
    while (!text.empty() && (text.back() == '.' || text.back() == '!' || text.back() == '?')) {
        text.remove_suffix(1);
    }
    return text;
}

std::optional<std::string> heuristic_title(const std::optional<std::string>& candidate) {
    if (!candidate || !has_meaningful_text(*candidate)) {
        return std::nullopt;
    }
    const auto sentence =
        text::trim(without_closing_marks(text::trim(first_sentence(text::trim(*candidate)))));
    // Checked again because the first sentence can be empty of words when the text is not: "...and
    // then" yields "." here, and the caller moves on to its next candidate.
    if (!has_meaningful_text(sentence)) {
        return std::nullopt;
    }
    auto title = truncate_title(sentence, kMaxHeuristicTitleChars);
    if (text::trim(title).empty()) {
        return std::nullopt;
    }
    return title;
}

std::string duration_title(std::int64_t duration_ms, std::int64_t timestamp) {
    const auto local = to_local_time(timestamp);
    const std::string time = local ? format_clock_time(*local) : "unknown time";
    // Rounded half up to whole seconds; the sum cannot overflow for any stored duration.
    const std::int64_t rounded = duration_ms > INT64_MAX - 500 ? INT64_MAX : duration_ms + 500;
    const std::int64_t seconds = rounded / 1000;
    // The rounded value is compared, so 59500 ms becomes "1 min" and never "60 sec". Below that,
    // 400 ms rounds to 0 seconds and is shown as 1.
    if (rounded < 60000) {
        return fmt::format("{} sec recording at {}", seconds <= 1 ? 1 : seconds, time);
    }
    // Minutes are rounded half up from the rounded seconds: 89499 ms is 89 seconds and gives 1,
    // 89500 ms is 90 seconds and gives 2.
    return fmt::format("{} min recording at {}", (seconds + 30) / 60, time);
}

}  // namespace

std::string format_history_title(std::int64_t timestamp) {
    const auto local = to_local_time(timestamp);
    if (!local) {
        return fmt::format("Recording {}", timestamp);
    }
    return format_date_time_title(*local);
}

DisplayTitle generate_display_title(const std::optional<std::string>& pasted_text,
                                    const std::optional<std::string>& post_processed_text,
                                    std::string_view transcription_text,
                                    std::optional<std::int64_t> duration_ms,
                                    std::int64_t timestamp) {
    // Wrapped in an optional so that the loop can treat all three texts alike; the order of the
    // list is the order of preference.
    const std::optional<std::string> transcription{std::string(transcription_text)};
    for (const auto* candidate : {&pasted_text, &post_processed_text, &transcription}) {
        if (auto title = heuristic_title(*candidate)) {
            return {std::move(*title), DisplayTitleSource::Heuristic};
        }
    }
    // A missing, zero or negative duration falls through to the date title.
    if (duration_ms && *duration_ms > 0) {
        return {duration_title(*duration_ms, timestamp), DisplayTitleSource::Timestamp};
    }
    return {format_history_title(timestamp), DisplayTitleSource::Timestamp};
}

std::string truncate_title(std::string_view text, std::size_t max_chars) {
    const auto trimmed = text::trim(text);
    std::size_t at = 0;
    std::size_t count = 0;
    std::optional<std::size_t> last_space;
    while (at < trimmed.size() && count < max_chars) {
        const std::size_t start = at;
        if (text::is_white_space(text::next_char(trimmed, at))) {
            last_space = start;
        }
        ++count;
    }
    // The whole text was read within the limit, so a text of exactly max_chars characters is
    // returned without an ellipsis.
    if (at >= trimmed.size()) {
        return std::string(trimmed);
    }
    // For "hello big world" and 8, the scan stops after "hello bi" and the cut goes back to the
    // blank, giving "hello…". Without a blank the cut stays at the limit: "abcdefgh" and 5 give
    // "abcde…". The ellipsis is not counted, so the result can be one character longer than
    // max_chars.
    const std::size_t cut = last_space && *last_space > 0 ? *last_space : at;
    std::string out(text::trim_end(trimmed.substr(0, cut)));
    out += "\u2026";
    return out;
}

}  // namespace wim_dax::history
