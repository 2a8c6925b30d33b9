#pragma once

// Dates and times of phrase-key variables: strftime-style formats with English names and the
// `-` flag, applied to the wall-clock time of a moment.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace wim_dax::text_rules {

// A moment together with the UTC offset of the clock it was read from.
struct OffsetDateTime {
    std::chrono::sys_seconds instant;
    std::chrono::seconds utc_offset{0};
};

// The system's current local date-time.
OffsetDateTime local_now();

// The wall-clock time of `when` formatted with `format`; a conversion the formatter does not
// know is written as typed.
std::string format_date_time(const OffsetDateTime& when, std::string_view format);

std::string format_snippet_date(const OffsetDateTime& when, std::optional<std::string_view> locale);
std::string format_snippet_time(const OffsetDateTime& when, std::optional<std::string_view> locale);

}  // namespace wim_dax::text_rules
