/*
 * Renders a moment and its UTC offset as text. The date and time functions pick a strftime format
 * from the locale, and format_date_time applies it to the wall clock at that offset. The locale
 * only chooses the layout: month and day names stay English, because strftime_l runs in the C
 * locale.
 */
#include "text_rules/snippet_dates.h"

#include <locale.h>
#include <time.h>

#include <cstdlib>
#include <vector>

#include <fmt/core.h>

#include "platform/text/unicode_case.h"
#include "platform/text/utf8.h"

namespace wim_dax::text_rules {
namespace {

// English month and day names and AM/PM whatever the process locale says.
locale_t c_locale() {
    // Created once on first use and kept for the life of the process.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// "+01:00", as a fixed offset names itself.
std::string offset_name(std::chrono::seconds offset) {
    // The sign is taken from the total, so offsets under an hour keep it: -1800 gives "-00:30",
    // and 19800 gives "+05:30".
    const long total = static_cast<long>(offset.count());
    const long magnitude = std::labs(total);
    return fmt::format("{}{:02}:{:02}", total < 0 ? '-' : '+', magnitude / 3600,
                       (magnitude / 60) % 60);
}

std::string lower_locale(std::optional<std::string_view> locale) {
    return locale ? text::to_lower_ascii(*locale) : std::string();
}

bool is_us_english(const std::string& locale) {
    return locale == "en" || locale.starts_with("en-us");
}

}  // namespace

OffsetDateTime local_now() {
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return {std::chrono::sys_seconds(std::chrono::seconds(now)),
            std::chrono::seconds(local.tm_gmtoff)};
}

std::string format_date_time(const OffsetDateTime& when, std::string_view format) {
    const time_t instant = static_cast<time_t>(when.instant.time_since_epoch().count());
    tm wall{};
    std::string zone;
    localtime_r(&instant, &wall);
    // If the system zone has the same offset at this instant, its own fields and zone name are
    // kept. Otherwise the instant is shifted by the offset and read as UTC: 12:00 UTC with offset
    // 3600 becomes 13:00, with the zone name "+01:00". `zone` is declared outside this block
    // because tm_zone points into it until strftime_l has run.
    if (wall.tm_gmtoff != when.utc_offset.count()) {
        const time_t shifted = instant + static_cast<time_t>(when.utc_offset.count());
        gmtime_r(&shifted, &wall);
        wall.tm_gmtoff = static_cast<long>(when.utc_offset.count());
        zone = offset_name(when.utc_offset);
        wall.tm_zone = zone.c_str();
    }
    // The trailing space tells an empty result apart from a buffer that was too small.
    const std::string pattern = std::string(format) + " ";
    std::vector<char> buffer(pattern.size() * 4 + 64);
    for (;;) {
        const std::size_t length =
            strftime_l(buffer.data(), buffer.size(), pattern.c_str(), &wall, c_locale());
        if (length > 0) {
            return std::string(buffer.data(), length - 1);
        }
        // Growth stops once the buffer has passed 16 MiB; the format itself is then the result.
        if (buffer.size() > (std::size_t{1} << 24)) {
            return std::string(format);
        }
        buffer.resize(buffer.size() * 4);
    }
}

std::string format_snippet_date(const OffsetDateTime& when,
                                std::optional<std::string_view> locale) {
    const std::string lower = lower_locale(locale);
    const std::string_view two = std::string_view(lower).substr(0, 2);
    const char* format = "%Y-%m-%d";
    // The order matters: "en" and "en-us..." are tested before the other cases, and other English
    // locales except "en-gb..." keep the ISO form, as does a missing locale. For 5 January 2024,
    // "en-US" gives "January 5, 2024", "de-AT" gives "05.01.2024" and "en-AU" gives "2024-01-05".
    if (text::char_count(lower) <= 1) {
        format = "%Y-%m-%d";
    } else if (is_us_english(lower)) {
        format = "%B %-d, %Y";
    } else if (two == "zh" || two == "ja") {
        format = "%Y年%-m月%-d日";
    } else if (two == "ko") {
        format = "%Y년 %-m월 %-d일";
    } else if (lower.starts_with("en-gb")) {
        format = "%-d %B %Y";
    } else if (two == "de") {
        format = "%d.%m.%Y";
    } else if (two == "fr" || two == "es" || two == "it" || two == "pt") {
        format = "%d/%m/%Y";
    }
    return format_date_time(when, format);
}

std::string format_snippet_time(const OffsetDateTime& when,
                                std::optional<std::string_view> locale) {
    // Five past three in the afternoon is "3:05 PM" for "en" and "en-US", and "15:05" for the
    // rest, "en-GB" and no locale included.
    return format_date_time(when, is_us_english(lower_locale(locale)) ? "%-I:%M %p" : "%H:%M");
}

}  // namespace wim_dax::text_rules
