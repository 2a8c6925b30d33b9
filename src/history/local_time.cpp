/*
 * Converts between epoch seconds and local calendar fields, formats those fields as text, and
 * finds where a local day begins. Public conversion first refreshes the process's time zone and
 * then breaks the timestamp down; the formatters work on the resulting fields alone. The day-start
 * search converts through the public function once and then uses the inner one for its many
 * probes, relying on that first refresh.
 */
#include "history/local_time.h"

#include <fmt/core.h>

#include <array>
#include <chrono>
#include <ctime>
#include <set>

namespace wim_dax::history {
namespace {

constexpr std::array<const char*, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// The calendar range of the history's dates, as years.
constexpr std::int64_t kMinYear = -262143;
constexpr std::int64_t kMaxYear = 262142;

// Hours 0 and 12 both show as 12, and 15 shows as 3; day_part tells the halves of the day apart.
int hour12(int hour) {
    return hour % 12 == 0 ? 12 : hour % 12;
}
const char* day_part(int hour) {
    return hour < 12 ? "AM" : "PM";
}

// Counts years from March, so a leap day falls at the end of the year and month lengths follow one
// formula. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 +
// 135080 - 719468 gives 0.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted by 399 first to round down.
    // Year -1 gives era -1 and yoe 399, which keeps yoe within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::optional<LocalTime> local_time_of(std::int64_t timestamp) {
    const auto seconds = static_cast<std::time_t>(timestamp);
    std::tm tm{};
    if (localtime_r(&seconds, &tm) == nullptr) {
        return std::nullopt;
    }
    LocalTime time;
    // tm counts years from 1900 and months from 0, unlike LocalTime.
    time.year = static_cast<std::int64_t>(tm.tm_year) + 1900;
    if (time.year < kMinYear || time.year > kMaxYear) {
        return std::nullopt;
    }
    time.month = tm.tm_mon + 1;
    time.day = tm.tm_mday;
    time.hour = tm.tm_hour;
    time.minute = tm.tm_min;
    time.second = tm.tm_sec;
    time.utc_offset_seconds = tm.tm_gmtoff;
    return time;
}

}  // namespace

std::int64_t LocalTime::day_number() const {
    return days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
}

std::optional<LocalTime> to_local_time(std::int64_t timestamp) {
    // localtime_r reads TZ only once; tzset picks up a zone changed since.
    tzset();
    return local_time_of(timestamp);
}

std::int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string format_date_time_title(const LocalTime& time) {
    // The month indexes the name table directly, so it must be 1 to 12, as the conversion and the
    // default LocalTime provide.
    return fmt::format("{} {:>2}, {:04} - {:>2}:{:02}{}", kMonthNames[time.month - 1], time.day,
                       time.year, hour12(time.hour), time.minute, day_part(time.hour));
}

std::string format_clock_time(const LocalTime& time) {
    return fmt::format("{}:{:02} {}", hour12(time.hour), time.minute, day_part(time.hour));
}

std::string format_file_stamp(const LocalTime& time) {
    return fmt::format("{:04}-{:02}-{:02}-{:02}{:02}{:02}", time.year, time.month, time.day,
                       time.hour, time.minute, time.second);
}

std::string format_rfc3339(const LocalTime& time) {
    const std::int64_t offset = time.utc_offset_seconds;
    // The sign is written separately so that the hours and minutes are both taken from a positive
    // number: -12600 gives 3 and 30, hence "-03:30".
    const std::int64_t magnitude = offset < 0 ? -offset : offset;
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{:02}:{:02}", time.year, time.month,
                       time.day, time.hour, time.minute, time.second, offset < 0 ? '-' : '+',
                       magnitude / 3600, magnitude / 60 % 60);
}

std::int64_t start_of_local_day(std::int64_t now) {
    const auto today = to_local_time(now);
    if (!today) {
        return 0;
    }
    const std::int64_t day = today->day_number();
    // Midnight of today under each offset the zone used lately; the earliest that really
    // shows 00:00:00 of today wins.
    std::set<std::int64_t> offsets;
    constexpr std::int64_t kWindow = 2 * 86400;
    // Samples every half hour, 97 probes including both ends, and the set keeps each offset once.
    for (std::int64_t t = now - kWindow; t <= now; t += 1800) {
        if (auto local = local_time_of(t)) {
            offsets.insert(local->utc_offset_seconds);
        }
    }
    std::optional<std::int64_t> earliest;
    for (const std::int64_t offset : offsets) {
        const std::int64_t candidate = day * 86400 - offset;
        // Converting the candidate back rejects an offset that was not in force at that midnight.
        // With day 20000 and offset 3600, the candidate is 1728000000 - 3600 = 1727996400. If
        // offset 7200 also passes, its candidate is 3600 seconds earlier and wins.
        const auto local = local_time_of(candidate);
        if (local && local->day_number() == day && local->hour == 0 && local->minute == 0 &&
            local->second == 0 && (!earliest || candidate < *earliest)) {
            earliest = candidate;
        }
    }
    if (earliest) {
        return *earliest;
    }
    // Midnight was skipped: the day starts at the first instant that carries its date.
    std::int64_t before = now - kWindow;
    std::int64_t after = now;
    // Halves the two-day window until the bounds are one second apart, about 18 rounds. "after"
    // keeps a time that already shows today's date or later, and "before" one that does not, so
    // "after" ends on the first second of the day.
    while (after - before > 1) {
        const std::int64_t middle = before + (after - before) / 2;
        const auto local = local_time_of(middle);
        if (local && local->day_number() >= day) {
            after = middle;
        } else {
            before = middle;
        }
    }
    return after;
}

}  // namespace wim_dax::history
