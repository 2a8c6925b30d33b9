/*
 * Checks which rows the manager removes, repairs or fills in while it cleans up and reads. Rows
 * are inserted straight into the table, often without a recording or with an odd file name, then
 * one manager call is made and the table is read back. Reading has side effects here: it can drop
 * unsaved rows without a recording, fill in durations and rebuild blank titles.
 */
#include <gtest/gtest.h>

#include "history/history_manager.h"
#include "history/local_time.h"
#include "history_fixture.h"
#include "settings/field/history_limit.h"
#include "settings/field/recording_retention_period.h"
#include "support/log_capture.h"

namespace wim_dax::history {
namespace {

using settings::RecordingRetentionPeriod;
using test_support::HistoryTest;
using test_support::write_file;

class HistoryRowsTest : public HistoryTest {
protected:
    // Each row also gets a recording, so it can't be dropped for lacking one and only retention
    // decides about it.
    std::int64_t row(std::int64_t timestamp, bool saved) {
        return insert_row({{"timestamp", timestamp}, {"saved", std::int64_t{saved ? 1 : 0}}});
    }
    // insert_row gives each row a file name, so nullopt here means that the row itself is gone.
    bool exists(std::int64_t id) { return text_column(id, "file_name").has_value(); }
};

// Saved rows neither count toward the limit nor get removed. Of 7 unsaved rows with a limit of 5
// the 2 oldest go, which leaves 5 unsaved and 3 saved, 8 in all.
TEST_F(HistoryRowsTest, PreserveLimitRemovesTheOldestUnsavedRowsAndTheirFiles) {
    change_settings([](auto& s) {
        settings::field::recording_retention_period(s) = RecordingRetentionPeriod::PreserveLimit;
        settings::field::history_limit(s) = 5;
    });
    std::vector<std::int64_t> unsaved;
    std::vector<std::int64_t> kept;
    for (int i = 0; i < 3; ++i) {
        kept.push_back(row(100 + i, true));  // older than every unsaved row
    }
    for (int i = 0; i < 7; ++i) {
        unsaved.push_back(row(1000 + i, false));
    }
    // Read before the clean-up, since the row that holds the name will be gone after it.
    const auto oldest_file = text_column(unsaved[0], "file_name").value();
    ASSERT_TRUE(manager().cleanup_old_entries().has_value());
    EXPECT_FALSE(exists(unsaved[0]));
    EXPECT_FALSE(exists(unsaved[1]));
    EXPECT_FALSE(std::filesystem::exists(recordings_dir() / oldest_file));
    for (std::size_t i = 2; i < unsaved.size(); ++i) {
        EXPECT_TRUE(exists(unsaved[i]));
    }
    for (const auto id : kept) {
        EXPECT_TRUE(exists(id));
    }
    EXPECT_EQ(row_count(), 8);
}

// The save succeeds and returns a valid id although the row no longer exists, so callers can't
// assume that an id from save_entry can be looked up.
TEST_F(HistoryRowsTest, LimitZeroRemovesEvenTheRowJustSaved) {
    change_settings([](auto& s) { settings::field::history_limit(s) = 0; });
    auto id = manager().save_entry({.transcription_text = "gone at once"});
    ASSERT_TRUE(id.has_value()) << id.error();
    EXPECT_GT(*id, 0);
    EXPECT_EQ(row_count(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(recordings_dir()));
}

TEST_F(HistoryRowsTest, DaysThreeKeepsTheRowAtTheCutoffExactly) {
    change_settings([](auto& s) {
        settings::field::recording_retention_period(s) = RecordingRetentionPeriod::Days3;
    });
    (void)manager();
    // Repeated until the clock did not tick between the inserts and the clean-up.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Clears the rows of an earlier attempt, whose timestamps belong to another second.
        execute("DELETE FROM transcription_history");
        const std::int64_t now = now_seconds();
        // Three days are 3 * 86400 = 259200 seconds. A row of exactly that age stays, one second
        // more removes it, and a saved row stays whatever its age.
        const auto at_cutoff = row(now - 259200, false);
        const auto older = row(now - 259201, false);
        const auto kept_older = row(now - 259300, true);
        ASSERT_TRUE(manager().cleanup_old_entries().has_value());
        // After a tick the cutoff may have moved one second on and removed the boundary row
        // rightly, so the result proves nothing.
        if (now_seconds() != now) {
            continue;
        }
        EXPECT_TRUE(exists(at_cutoff));
        EXPECT_FALSE(exists(older));
        EXPECT_TRUE(exists(kept_older));
        return;
    }
    FAIL() << "the clock never held still for one clean-up";
}

TEST_F(HistoryRowsTest, NeverRetentionRemovesNothing) {
    change_settings([](auto& s) {
        settings::field::recording_retention_period(s) = RecordingRetentionPeriod::Never;
    });
    for (int i = 0; i < 8; ++i) {
        // Timestamps 0 to 7 lie in 1970, so any limit by age would remove these rows.
        row(i, false);
    }
    ASSERT_TRUE(manager().cleanup_old_entries().has_value());
    EXPECT_EQ(row_count(), 8);
}

// Duration is samples divided by the rate: 24000 / 16000 Hz is 1500 ms. Fifteen samples last under
// one millisecond and give no duration instead of 0, and a file that isn't WAV gives none without
// failing the read.
TEST_F(HistoryRowsTest, DurationIsBackfilledFromTheRecordingHeader) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        std::optional<std::int64_t> duration;
    };
    const std::vector<Case> cases = {
        {"24000 samples", [&](const auto& f) { write_recording(f, 24000); }, 1500},
        {"15 samples", [&](const auto& f) { write_recording(f, 15); }, std::nullopt},
        {"not WAV", [&](const auto& f) { write_file(recordings_dir() / f, "plain text"); },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string(c.name) + ".wav";
        // Inserted without a recording because each case then makes its own file under this name.
        // The file must be there before get_entry, which would otherwise see a missing recording.
        const auto id = insert_row({{"file_name", std::string_view(file)}}, false);
        c.make(file);
        auto entry = manager().get_entry(id);
        ASSERT_TRUE(entry.has_value()) << entry.error();
        EXPECT_EQ((*entry)->duration_ms, c.duration);
        // The duration is stored in the row as well as returned, so later reads find it there.
        EXPECT_EQ(integer_column(id, "duration_ms"), c.duration);
    }
}

TEST_F(HistoryRowsTest, BlankDisplayTitlesAreRegeneratedOnRead) {
    // Spaces alone count as blank. The new title is the first sentence of the pasted text, "Fresh
    // title", and not the default transcription text.
    const auto blank = insert_row({{"display_title", "   "}, {"pasted_text", "Fresh title. More"}});
    const auto given = insert_row({{"display_title", "Mine"}, {"display_title_source", "user"}});
    auto entries = manager().get_history_entries_page(0, 10);
    ASSERT_TRUE(entries.has_value()) << entries.error();
    EXPECT_EQ(text_column(blank, "display_title"), "Fresh title");
    EXPECT_EQ(text_column(blank, "display_title_source"), "heuristic");
    EXPECT_EQ(text_column(given, "display_title"), "Mine");
    EXPECT_EQ(text_column(given, "display_title_source"), "user");
}

// When the whole folder is away, as with an unmounted disk, each recording looks missing. The rows
// must then stay, unlike the case where the folder exists and single files are gone.
TEST_F(HistoryRowsTest, ReadsNeverWipeTheHistoryWhenTheFolderIsGone) {
    const auto first = insert_row({});
    insert_row({});
    std::filesystem::rename(recordings_dir(), data_dir() / "recordings-away");
    auto latest = manager().get_latest_entry();
    ASSERT_TRUE(latest.has_value()) << latest.error();
    EXPECT_TRUE(latest->has_value());
    EXPECT_EQ(row_count(), 2);
    EXPECT_TRUE(exists(first));
}

// A saved row outlives its recording and is still listed, so the page holds the saved row and the
// one with a file.
TEST_F(HistoryRowsTest, MissingRecordingsRemoveOnlyUnsavedRows) {
    const auto kept = insert_row({{"saved", std::int64_t{1}}}, false);
    const auto unsaved = insert_row({}, false);
    const auto present = insert_row({});
    auto entries = manager().get_history_entries_page(0, 10);
    ASSERT_TRUE(entries.has_value()) << entries.error();
    EXPECT_TRUE(exists(kept));
    EXPECT_FALSE(exists(unsaved));
    EXPECT_TRUE(exists(present));
    EXPECT_EQ(entries->entries.size(), 2u);
}

// A name that leads out of the folder counts as a missing recording even when a file exists at
// that place, as ../x.wav does here. The names ".." and "." exist as folders but are no recordings
// either.
TEST_F(HistoryRowsTest, FileNamesOutsideTheRecordingsFolderAreNeverTouched) {
    write_file(data_dir() / "x.wav", "not a recording of this row");
    const auto escaping = insert_row({{"file_name", "../x.wav"}}, false);
    const auto parent = insert_row({{"file_name", ".."}}, false);
    const auto folder = insert_row({{"file_name", "."}}, false);
    // Marked as saved so that the page read leaves it in place for the delete call below.
    const auto removed = insert_row({{"file_name", "../x.wav"}, {"saved", std::int64_t{1}}}, false);
    auto entries = manager().get_history_entries_page(0, 10);
    ASSERT_TRUE(entries.has_value()) << entries.error();
    EXPECT_FALSE(exists(escaping));  // counts as a missing recording
    EXPECT_FALSE(exists(parent));
    EXPECT_FALSE(exists(folder));
    ASSERT_TRUE(manager().delete_entries_and_files({{removed, "../x.wav"}}).has_value());
    // Deleting the entry must not follow its name out of the recordings folder.
    EXPECT_TRUE(std::filesystem::exists(data_dir() / "x.wav"));
    // An unknown id is a successful lookup with no entry, not an error.
    EXPECT_EQ(manager().get_entry(escaping).value(), std::nullopt);
}

TEST_F(HistoryRowsTest, LatestEntryOfAnEmptyOrOrphanedTableIsNone) {
    auto empty = manager().get_latest_entry();
    ASSERT_TRUE(empty.has_value());
    EXPECT_FALSE(empty->has_value());
    insert_row({}, false);
    insert_row({}, false);
    // Dropping the newest orphan exposes the next one, so a single call has to clear both before
    // it can answer none.
    auto orphaned = manager().get_latest_entry();
    ASSERT_TRUE(orphaned.has_value());
    EXPECT_FALSE(orphaned->has_value());
    EXPECT_EQ(row_count(), 0);
}

// Each call overwrites the status, but the other columns differ: a failure keeps the captured
// text, pending clears the error, and skipping clears the text.
TEST_F(HistoryRowsTest, FieldSnapshotUpdatesFollowTheLastCall) {
    const auto id = insert_row({});
    events_.clear();
    ASSERT_TRUE(manager().update_field_snapshot(id, "typed text").has_value());
    EXPECT_EQ(text_column(id, "field_snapshot_status"), "captured");
    EXPECT_EQ(text_column(id, "field_snapshot_text"), "typed text");
    ASSERT_TRUE(manager().mark_field_snapshot_failed(id, "focus lost").has_value());
    EXPECT_EQ(text_column(id, "field_snapshot_status"), "failed");
    EXPECT_EQ(text_column(id, "field_snapshot_text"), "typed text");
    ASSERT_TRUE(manager().mark_field_snapshot_pending(id).has_value());
    EXPECT_EQ(text_column(id, "field_snapshot_error"), std::nullopt);
    ASSERT_TRUE(manager().mark_field_snapshot_skipped(id, std::nullopt).has_value());
    EXPECT_EQ(text_column(id, "field_snapshot_status"), "skipped");
    EXPECT_EQ(text_column(id, "field_snapshot_text"), std::nullopt);
    ASSERT_TRUE(manager().update_tts_status(id, "played").has_value());
    EXPECT_EQ(text_column(id, "tts_status"), "played");
    // No row has this id. The update still succeeds and announces, which makes the sixth event of
    // the six calls counted below.
    ASSERT_TRUE(manager().update_tts_status(id + 100, "played").has_value());
    EXPECT_EQ(events_.count("history-updated"), 6u);
}

}  // namespace
}  // namespace wim_dax::history
