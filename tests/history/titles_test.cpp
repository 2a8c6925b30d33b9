/*
 * Checks the titles given to history entries: a sentence from the entry's text if there is a
 * meaningful one, else the rounded duration with the time of day, else the date and time. Times
 * are formatted in local time, so the fixture fixes the time zone first.
 */
#include "history/titles.h"

#include <gtest/gtest.h>

#include <clocale>

#include "history_fixture.h"
#include "support/temp_home.h"

namespace wim_dax::history {
namespace {

using test_support::utc_seconds;

class HistoryTitles : public ::testing::Test {
protected:
    // POSIX counts this offset westwards, so CET-1 is one hour ahead of UTC. No daylight saving
    // rule is given, which keeps it at +01:00 all year.
    HistoryTitles() { home_.set_env("TZ", "CET-1"); }
    test::TempHome home_;
};

// 15:07:00 on 4 March 2025, local time (+01:00).
const std::int64_t kAfternoon = utc_seconds(2025, 3, 4, 14, 7, 0);

TEST_F(HistoryTitles, DateAndTimeTitleUsesEnglishNamesAndPaddedFields) {
    EXPECT_EQ(format_history_title(kAfternoon), "March  4, 2025 -  3:07PM");
    EXPECT_EQ(format_history_title(utc_seconds(2025, 3, 5, 8, 30, 0)), "March  5, 2025 -  9:30AM");
    // 23:05 UTC is 00:05 on the next local day: the date moves on and the hour after midnight is
    // written as 12.
    EXPECT_EQ(format_history_title(utc_seconds(2025, 12, 24, 23, 5, 0)),
              "December 25, 2025 - 12:05AM");
    // Too large for a calendar date, so the number itself goes into the title.
    EXPECT_EQ(format_history_title(INT64_MAX), fmt::format("Recording {}", INT64_MAX));
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_EQ(format_history_title(kAfternoon), "March  4, 2025 -  3:07PM");
    // The locale belongs to the whole process and would carry over into later tests.
    std::setlocale(LC_ALL, "C");
}

TEST_F(HistoryTitles, DisplayTitleComesFromTheFirstMeaningfulSentence) {
    struct Case {
        std::optional<std::string> pasted;
        std::optional<std::string> refined;
        std::string transcript;
        std::string title;
    };
    const std::string hundred(100, 'a');
    const std::string seventy_two(72, 'b');
    const std::string words =
        "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu "
        "nu xi omicron";
    // The texts are tried as pasted, refined, transcript, and one that is blank, opens with dots
    // or has just emoji is passed over. The limit is 72 characters: 72 letters stay whole, 100 are
    // cut to 72 plus an ellipsis. In the word list "xi" ends exactly at 72, but the cut goes back
    // to the last blank inside the limit, so the title ends in "nu".
    const std::vector<Case> cases = {
        {"   ", "Hello world. Second one.", "ignored", "Hello world"},
        {std::nullopt, std::nullopt, "Wait... what?", "Wait"},
        {"... and more", std::nullopt, "Plan B", "Plan B"},
        {"\U0001F600\U0001F389", std::nullopt, "Emoji skipped", "Emoji skipped"},
        {std::nullopt, std::nullopt, "Really?!?", "Really"},
        {std::nullopt, std::nullopt, hundred, std::string(72, 'a') + "\u2026"},
        {std::nullopt, std::nullopt, seventy_two, seventy_two},
        {std::nullopt, std::nullopt, words,
         "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu\u2026"},
    };
    for (const auto& c : cases) {
        const auto title =
            generate_display_title(c.pasted, c.refined, c.transcript, 1000, kAfternoon);
        EXPECT_EQ(title.title, c.title) << c.transcript;
        EXPECT_EQ(title.source, DisplayTitleSource::Heuristic) << c.transcript;
    }
}

TEST_F(HistoryTitles, DurationTitlesRoundHalfUp) {
    struct Case {
        std::optional<std::int64_t> duration;
        std::string title;
    };
    // Milliseconds are rounded to seconds first, then seconds to minutes: 59500 gives 60 sec and
    // so 1 min, 89499 gives 89 sec and 1 min, 89500 gives 90 sec and 2 min. 1 ms still shows as 1
    // sec. INT64_MAX leaves no room for adding 500 before dividing. Zero, negative and absent
    // durations fall back to the date.
    const std::vector<Case> cases = {
        {1, "1 sec recording at 3:07 PM"},
        {1499, "1 sec recording at 3:07 PM"},
        {1500, "2 sec recording at 3:07 PM"},
        {59499, "59 sec recording at 3:07 PM"},
        {59500, "1 min recording at 3:07 PM"},
        {89499, "1 min recording at 3:07 PM"},
        {89500, "2 min recording at 3:07 PM"},
        {INT64_MAX, fmt::format("{} min recording at 3:07 PM", (INT64_MAX / 1000 + 30) / 60)},
        {0, "March  4, 2025 -  3:07PM"},
        {-5, "March  4, 2025 -  3:07PM"},
        {std::nullopt, "March  4, 2025 -  3:07PM"},
    };
    for (const auto& c : cases) {
        // Neither text holds a meaningful sentence, which forces the choice down to the duration.
        const auto title =
            generate_display_title(std::nullopt, "...", "!!", c.duration, kAfternoon);
        EXPECT_EQ(title.title, c.title);
        EXPECT_EQ(title.source, DisplayTitleSource::Timestamp);
    }
}

TEST_F(HistoryTitles, TruncationCutsAtTheLastBlankBeforeTheLimit) {
    EXPECT_EQ(truncate_title("  short  ", 72), "short");
    EXPECT_EQ(truncate_title("abc def", 5), "abc\u2026");
    EXPECT_EQ(truncate_title("abcdefgh", 5), "abcde\u2026");
    // The first five characters are "ab  c"; cutting at the second blank leaves one behind, which
    // is trimmed before the ellipsis.
    EXPECT_EQ(truncate_title("ab  cd ef", 5), "ab\u2026");
    // The limit counts characters, not bytes: three two-byte letters are kept.
    EXPECT_EQ(truncate_title("\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", 3),
              "\u00e9\u00e9\u00e9\u2026");
}

}  // namespace
}  // namespace wim_dax::history
