#pragma once

// The two titles of a history entry: the fixed date-and-time title and the display title.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "history/history_entry.h"

namespace wim_dax::history {

inline constexpr std::size_t kMaxHeuristicTitleChars = 72;

// "March  4, 2025 -  3:06PM" in local time; "Recording {timestamp}" outside the calendar.
std::string format_history_title(std::int64_t timestamp);

struct DisplayTitle {
    std::string title;
    DisplayTitleSource source = DisplayTitleSource::Timestamp;
};

DisplayTitle generate_display_title(const std::optional<std::string>& pasted_text,
                                    const std::optional<std::string>& post_processed_text,
                                    std::string_view transcription_text,
                                    std::optional<std::int64_t> duration_ms,
                                    std::int64_t timestamp);

// The trimmed text, cut to at most `max_chars` characters (at the last blank where one falls
// inside) and followed by "…" when it was longer.
std::string truncate_title(std::string_view text, std::size_t max_chars);

}  // namespace wim_dax::history
