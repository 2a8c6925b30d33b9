// The dictation dashboard's figures as the main page asks for them.
#include <ctime>

#include <gtest/gtest.h>

#include "commands/stats/stats_commands.h"
#include "history_commands_fixture.h"

namespace wim_dax::commands::stats {
namespace {

// The stats command reads through the same manager_ that the history fixture's rows are looked up
// with, so inserted rows show up in its figures.
class StatsCommand : public history::test::HistoryCommandsTest {
protected:
    StatsCommand() { EXPECT_TRUE(register_stats_commands(dispatcher_, manager_)); }
};

TEST_F(StatsCommand, EmptyHistoryIsZerosAndTwoNullsInKeyOrder) {
    // Comparing the text rather than the parsed values also fixes the key order and tells a null
    // from a missing key.
    EXPECT_EQ(ok("get_dictation_stats").dump(),
              R"({"total_words":0,"today_words":0,"streak_days":0,"unique_app_count":0,)"
              R"("total_sessions":0,"top_app_name":null,"top_app_bundle_id":null})");
}

TEST_F(StatsCommand, FiguresOfTodayAndYesterday) {
    const std::int64_t now = std::time(nullptr);
    // Cuts the time down to a whole UTC day: 1,000,000 % 86,400 is 49,600, which gives 950,400.
    // Rows placed around this point have a known day whatever the hour of the run.
    const std::int64_t midnight = now - now % 86400;  // the fixture's zone is UTC
    const std::string editor =
        R"({"capture_status":"ready","active_app_bundle_id":" Com.Example.Editor ",)"
        R"("active_app_name":"Editor","sent_externally":false,"changed_output":false})";
    insert_row({{"timestamp", midnight + 1},
                {"transcription_text", "one two three"},
                {"post_processed_text", "One, two."},
                {"screen_context_metadata", std::string_view(editor)}});
    insert_row({{"timestamp", midnight - 3600},
                {"transcription_text", "four five six"},
                {"screen_context_metadata", std::string_view(editor)}});
    insert_row({{"timestamp", midnight - 3 * 86400}, {"transcription_text", "seven"}});
    const auto stats = ok("get_dictation_stats");
    // The cleaned text counts when there is one: 2 + 3 + 1 = 6. The day before yesterday has no
    // row, so the streak stops at 2.
    EXPECT_EQ(stats["total_words"], 6);
    EXPECT_EQ(stats["today_words"], 2);
    EXPECT_EQ(stats["streak_days"], 2);
    EXPECT_EQ(stats["unique_app_count"], 1);
    EXPECT_EQ(stats["total_sessions"], 3);
    EXPECT_EQ(stats["top_app_name"], "Editor");
    EXPECT_EQ(stats["top_app_bundle_id"], " Com.Example.Editor ");
}

}  // namespace
}  // namespace wim_dax::commands::stats
