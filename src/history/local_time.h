#pragma once

// Local calendar times of history timestamps (whole seconds since the epoch, UTC) in the zone
// that TZ names, with English month names whatever the locale says.

#include <cstdint>
#include <optional>
#include <string>

namespace wim_dax::history {

struct LocalTime {
    std::int64_t year = 0;
    int month = 1;  // 1 to 12
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::int64_t utc_offset_seconds = 0;

    // Days since 1970-01-01 of the local calendar date.
    std::int64_t day_number() const;
};

// None when the timestamp lies outside the calendar's range.
std::optional<LocalTime> to_local_time(std::int64_t timestamp);

std::int64_t now_seconds();

// "March  4, 2025 -  3:06PM"
std::string format_date_time_title(const LocalTime& time);
// "3:06 PM"
std::string format_clock_time(const LocalTime& time);
// "2025-03-04-150607"
std::string format_file_stamp(const LocalTime& time);
// "2025-03-04T15:06:07+01:00"
std::string format_rfc3339(const LocalTime& time);

// The first instant of the local calendar day that holds `now`: the earlier midnight when it
// occurs twice, and the moment the day begins when its midnight is skipped.
std::int64_t start_of_local_day(std::int64_t now);

}  // namespace wim_dax::history
