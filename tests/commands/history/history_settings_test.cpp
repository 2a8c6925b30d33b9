// The history's settings commands and the clean-up the retention ones apply at once.
#include <ctime>
#include <future>

#include <gtest/gtest.h>

#include "history_commands_fixture.h"
#include "settings/field/history_auto_analyze_speakers_long_recordings_enabled.h"
#include "settings/field/history_auto_analyze_speakers_min_duration_ms.h"
#include "settings/field/history_limit.h"
#include "settings/field/recording_retention_period.h"

namespace wim_dax::commands::history::test {
namespace {

using settings::RecordingRetentionPeriod;

// Covers the commands that change the history's settings, and the removal of old entries that the
// limit and retention commands carry out in the same call. Rows are inserted with chosen ages and
// saved flags, a setting is changed through its command, and then the stored settings, the
// remaining rows and the recordings are compared. The last test runs three setters at the same
// time against the one shared settings object.
class HistorySettings : public HistoryCommandsTest {
protected:
    bool recording_exists(std::int64_t id) const {
        // The name is empty when the row is gone or has none, and then the answer is false without
        // a look at the disk.
        const auto name = text_column(id, "file_name");
        return name && std::filesystem::exists(recordings_dir() / *name);
    }
};

TEST_F(HistorySettings, LimitZeroUnderPreserveLimitRemovesEveryUnsavedEntry) {
    const auto saved = insert_row({{"file_name", "saved.wav"}, {"saved", std::int64_t{1}}});
    insert_row({{"file_name", "a.wav"}});
    insert_row({{"file_name", "b.wav"}});
    EXPECT_EQ(ok("update_history_limit", {{"limit", 0}}), nullptr);
    EXPECT_EQ(stored()["history_limit"], 0);
    EXPECT_EQ(row_count(), 1);
    EXPECT_TRUE(recording_exists(saved));
    EXPECT_FALSE(std::filesystem::exists(recordings_dir() / "a.wav"));
    EXPECT_FALSE(std::filesystem::exists(recordings_dir() / "b.wav"));
    EXPECT_GE(events_.count("settings-changed"), 1u);
    // The clean-up removed two rows, yet this command sends no history-updated event, only the
    // settings one.
    EXPECT_EQ(updates(), 0u);
}

TEST_F(HistorySettings, LimitUnderNeverRemovesNothing) {
    // The period has to be set before the limit, because the limit command cleans up at once. With
    // Never, five rows stay although the limit is 3.
    change([](settings::AppSettings& s) {
        settings::field::recording_retention_period(s) = RecordingRetentionPeriod::Never;
    });
    for (int i = 0; i < 5; ++i) {
        insert_row({});
    }
    EXPECT_EQ(ok("update_history_limit", {{"limit", 3}}), nullptr);
    EXPECT_EQ(stored()["history_limit"], 3);
    EXPECT_EQ(row_count(), 5);
}

TEST_F(HistorySettings, PeriodsAreExactNames) {
    // Names are matched with their exact case and without trimming. The error repeats the input as
    // given, which is why the second message has two spaces after the colon.
    refused("update_recording_retention_period", {{"period", "Days3"}},
            "Invalid retention period: Days3");
    refused("update_recording_retention_period", {{"period", " days3"}},
            "Invalid retention period:  days3");

    // 259200 seconds are three days. One row is a minute past that age and another ten minutes
    // short of it, so the seconds the test itself takes cannot move either across the border.
    const std::int64_t now = std::time(nullptr);
    const auto old = insert_row({{"timestamp", now - 259200 - 60}});
    const auto old_saved =
        insert_row({{"timestamp", now - 259200 - 60}, {"saved", std::int64_t{1}}});
    const auto recent = insert_row({{"timestamp", now - 259200 + 600}});
    EXPECT_EQ(ok("update_recording_retention_period", {{"period", "days3"}}), nullptr);
    EXPECT_EQ(stored()["recording_retention_period"], "days3");
    // An empty answer here means that the whole row is gone. The saved row has the same age and is
    // kept.
    EXPECT_EQ(text_column(old, "file_name"), std::nullopt);
    EXPECT_TRUE(recording_exists(old_saved));
    EXPECT_TRUE(recording_exists(recent));
    EXPECT_EQ(updates(), 0u);
}

TEST_F(HistorySettings, SpeakerAnalysisSettings) {
    EXPECT_EQ(
        ok("update_history_auto_analyze_speakers_long_recordings_enabled", {{"enabled", true}}),
        nullptr);
    EXPECT_EQ(stored()["history_auto_analyze_speakers_long_recordings_enabled"], true);
    // Values are clamped and not refused: the range runs from 30000 ms, half a minute, to 7200000
    // ms, two hours. So 1000 and 0 become 30000, 10000000 becomes 7200000, and both ends are kept
    // as they are.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> cases = {
        {1000, 30000}, {10000000, 7200000}, {30000, 30000}, {7200000, 7200000}, {0, 30000}};
    for (const auto& [given, kept] : cases) {
        EXPECT_EQ(
            ok("update_history_auto_analyze_speakers_min_duration_ms", {{"minDurationMs", given}}),
            nullptr);
        EXPECT_EQ(stored()["history_auto_analyze_speakers_min_duration_ms"], kept) << given;
    }
}

// Each setter copies the whole record; setters running at once still keep every change.
TEST_F(HistorySettings, SettersAtOnceLoseNoChange) {
    change([](settings::AppSettings& s) {
        settings::field::recording_retention_period(s) = RecordingRetentionPeriod::Never;
    });
    // Every round writes values that differ from the round before: round 1 gives 1, true and
    // 30001, round 2 gives 2, false and 30002. A lost change would leave the old value behind and
    // show up.
    for (std::uint64_t round = 1; round <= 20; ++round) {
        // The async policy forces a thread of its own; a deferred call would run only inside
        // get(), one setter after the other.
        auto limit = std::async(std::launch::async, [&] {
            return route("update_history_limit", {{"limit", round}});
        });
        auto enabled = std::async(std::launch::async, [&] {
            return route("update_history_auto_analyze_speakers_long_recordings_enabled",
                         {{"enabled", round % 2 == 1}});
        });
        auto duration = std::async(std::launch::async, [&] {
            return route("update_history_auto_analyze_speakers_min_duration_ms",
                         {{"minDurationMs", 30000 + round}});
        });
        // get() waits for each setter, so the copy below is taken after all three have finished.
        ASSERT_TRUE(limit.get() && enabled.get() && duration.get());
        const auto now = settings::read_copy(settings_);
        EXPECT_EQ(settings::field::history_limit(*now), round);
        EXPECT_EQ(settings::field::history_auto_analyze_speakers_long_recordings_enabled(*now),
                  round % 2 == 1);
        EXPECT_EQ(settings::field::history_auto_analyze_speakers_min_duration_ms(*now),
                  30000 + round);
    }
}

}  // namespace
}  // namespace wim_dax::commands::history::test
