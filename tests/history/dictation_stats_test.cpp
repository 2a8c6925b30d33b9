/*
 * Checks how dictations are summed into word counts, a streak of days and a most used application.
 * Three tests hand entries built in memory to `compute_dictation_stats` together with a fixed
 * `now`; the last writes rows and reads them through `get_dictation_stats`, which is given no
 * time, so it asserts only figures that do not depend on today. The time zone is set by the tests
 * because the limits of a day are local, while timestamps are seconds in UTC.
 */
#include "history/dictation_stats.h"

#include <gtest/gtest.h>

#include "history_fixture.h"

namespace wim_dax::history {
namespace {

using test_support::HistoryTest;
using test_support::utc_seconds;

// Leaving out `refined` is not the same as passing "": a refined text that is present replaces the
// transcription in the word count, even when it is empty.
HistoryEntry entry_at(std::int64_t timestamp, std::string text,
                      std::optional<std::string> refined = std::nullopt) {
    HistoryEntry entry;
    entry.timestamp = timestamp;
    entry.transcription_text = std::move(text);
    entry.post_processed_text = std::move(refined);
    return entry;
}

class DictationStatsTest : public HistoryTest {
protected:
    // In a POSIX zone the sign is reversed: `CET-1` is one hour ahead of UTC, here without summer
    // time.
    DictationStatsTest() { home_.set_env("TZ", "CET-1"); }
};

TEST_F(DictationStatsTest, TodayStartsAtLocalMidnight) {
    // 12:00 on 10 June 2025, local time.
    const std::int64_t now = utc_seconds(2025, 6, 10, 11, 0, 0);
    // Midnight of 10 June at one hour ahead of UTC is 23:00 UTC on 9 June.
    const std::int64_t midnight = utc_seconds(2025, 6, 9, 23, 0, 0);
    // The first two entries fall on today, 3 + 2 = 5 words; the third, one second before midnight,
    // belongs to yesterday. The fourth lies on 7 June and has no words because its refined text is
    // empty. Nothing lies on 8 June, so the streak ends after two days.
    const std::vector<HistoryEntry> entries = {
        entry_at(now + 3600, "future words count"),
        entry_at(midnight, "at midnight"),
        entry_at(midnight - 1, "late yesterday evening"),
        entry_at(midnight - 3 * 86400, "long ago", ""),
    };
    const auto stats = compute_dictation_stats(entries, now);
    EXPECT_EQ(stats.total_words, 3u + 2u + 3u + 0u);
    EXPECT_EQ(stats.today_words, 5u);
    EXPECT_EQ(stats.streak_days, 2u);
    EXPECT_EQ(stats.total_sessions, 4u);
    EXPECT_EQ(stats.unique_app_count, 0u);
    EXPECT_FALSE(stats.top_app_name.has_value());

    // A streak has to include today: an entry from yesterday alone gives 0, not 1.
    const std::vector<HistoryEntry> before_today = {entry_at(midnight - 1, "yesterday")};
    EXPECT_EQ(compute_dictation_stats(before_today, now).streak_days, 0u);
    EXPECT_EQ(compute_dictation_stats(before_today, now).today_words, 0u);
    const auto empty = compute_dictation_stats({}, now);
    // Compares the dumped text, which pins the order of the keys and that a missing application is
    // written as null.
    EXPECT_EQ(dictation_stats_to_json(empty).dump(),
              R"({"total_words":0,"today_words":0,"streak_days":0,"unique_app_count":0,)"
              R"("total_sessions":0,"top_app_name":null,"top_app_bundle_id":null})");
}

TEST_F(DictationStatsTest, WordsAreTheRunsBetweenUnicodeWhiteSpace) {
    const std::int64_t now = utc_seconds(2025, 6, 10, 11, 0, 0);
    // U+3000 and U+00A0 separate words, a zero-width space does not, a stray byte is a word.
    const std::vector<HistoryEntry> entries = {
        entry_at(now, "\u4e00\u3000\u4e8c\u00a0three\u200bfour \xff\n")};
    // The four are the two ideographs, `three` and `four` as one run, and the stray byte; the
    // final newline adds none.
    EXPECT_EQ(compute_dictation_stats(entries, now).total_words, 4u);
}

TEST_F(DictationStatsTest, SkippedMidnightStartsTheDayWhenItsDateBegins) {
    // Summer time begins at 00:00 on the second Sunday of March (9 March 2025): clocks jump
    // from 00:00 to 01:00 at 03:00 UTC.
    home_.set_env("TZ", "XST3XDT,M3.2.0/0,M11.1.0/1");
    // The zone is three hours behind UTC, so 03:00 UTC would be 00:00, an hour the clocks skip.
    // The first second of 9 March reads 01:00, and the second before it is 23:59:59 on 8 March.
    const std::int64_t day_begins = utc_seconds(2025, 3, 9, 3, 0, 0);
    const std::int64_t now = day_begins + 10 * 3600;
    const std::vector<HistoryEntry> entries = {entry_at(day_begins, "first of the day"),
                                               entry_at(day_begins - 1, "last of yesterday")};
    const auto stats = compute_dictation_stats(entries, now);
    EXPECT_EQ(stats.today_words, 4u);
    EXPECT_EQ(stats.streak_days, 2u);
}

// The key is the bundle id, trimmed and without regard to case, or the name where there is no id.
// The first two rows are thus one application, "Editor" without an id is another, and blank values
// count as none.
TEST_F(DictationStatsTest, AppsAreCountedByTheirKeys) {
    const auto add = [&](const char* bundle, const char* name, std::int64_t timestamp) {
        ScreenContextHistoryMetadata metadata;
        if (bundle != nullptr) {
            metadata.active_app_bundle_id = bundle;
        }
        if (name != nullptr) {
            metadata.active_app_name = name;
        }
        // Kept in a local because the column below only holds a view of it, which must stay valid
        // until `insert_row` returns.
        const std::string text = screen_context_metadata_text(metadata);
        insert_row({{"timestamp", timestamp},
                    {"transcription_text", "two words"},
                    {"screen_context_metadata", std::string_view(text)}});
    };
    add("com.Example.Editor", "Editor Old", 10);
    add(" com.example.editor ", "Editor New", 20);
    add(nullptr, "Editor", 15);
    add("  ", "  ", 5);
    insert_row({{"timestamp", std::int64_t{1}}});
    auto stats = get_dictation_stats(manager());
    ASSERT_TRUE(stats.has_value()) << stats.error();
    EXPECT_EQ(stats->unique_app_count, 2u);
    EXPECT_EQ(stats->total_sessions, 5u);
    // Name and id are shown as stored in the later of the application's two rows, blanks included;
    // only the key is trimmed.
    EXPECT_EQ(stats->top_app_name, "Editor New");
    EXPECT_EQ(stats->top_app_bundle_id, " com.example.editor ");
    // The four rows added above hold two words each, 8 in all; the row given only a timestamp
    // accounts for the other 3.
    EXPECT_EQ(stats->total_words, 11u);
}

}  // namespace
}  // namespace wim_dax::history
