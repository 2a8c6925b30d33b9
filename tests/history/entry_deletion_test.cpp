/*
 * Checks that deleting a history entry takes its row first, then its recording, and announces the
 * change with one `history-updated` event. The tests insert rows through the fixture, call
 * `delete_history_entry`, and then look at the table, the recordings folder and the events. A row
 * that cannot be deleted stops the sequence before the file is touched.
 */
#include "history/entry_deletion.h"

#include <gtest/gtest.h>

#include "history_fixture.h"

namespace wim_dax::history {
namespace {

class HistoryFileCommands : public test_support::HistoryTest {
protected:
    bool recording_exists(const std::string& name) const {
        return std::filesystem::exists(recordings_dir() / name);
    }
};

TEST_F(HistoryFileCommands, DeletionRemovesTheRowThenTheRecording) {
    // The `saved` flag does not keep an entry from being deleted on request.
    const auto saved = insert_row({{"file_name", "saved.wav"}, {"saved", std::int64_t{1}}});
    const auto other = insert_row({{"file_name", "other.wav"}});
    // Cleared so that the count below covers the deletion alone.
    events_.clear();
    ASSERT_TRUE(delete_history_entry(manager(), saved).has_value());
    EXPECT_FALSE(recording_exists("saved.wav"));
    EXPECT_EQ(text_column(saved, "file_name"), std::nullopt);
    EXPECT_TRUE(recording_exists("other.wav"));
    EXPECT_EQ(text_column(other, "file_name"), "other.wav");
    EXPECT_EQ(events_.count("history-updated"), 1u);
}

TEST_F(HistoryFileCommands, MissingIdStillAnnouncesAndRemovesNothing) {
    insert_row({{"file_name", "kept.wav"}});
    events_.clear();
    ASSERT_TRUE(delete_history_entry(manager(), 999).has_value());
    EXPECT_TRUE(recording_exists("kept.wav"));
    EXPECT_EQ(row_count(), 1);
    EXPECT_EQ(events_.count("history-updated"), 1u);
}

TEST_F(HistoryFileCommands, NameOutsideTheRecordingsLeavesThatFileAlone) {
    test_support::write_file(data_dir() / "x.wav", "someone else's file");
    // The stored name climbs out of the recordings folder. The row still goes, but the file it
    // leads to must stay.
    const auto id = insert_row({{"file_name", "../x.wav"}}, false);
    ASSERT_TRUE(delete_history_entry(manager(), id).has_value());
    EXPECT_EQ(row_count(), 0);
    EXPECT_EQ(test_support::read_file(data_dir() / "x.wav"), "someone else's file");
}

TEST_F(HistoryFileCommands, RefusedRowDeletionKeepsTheRecording) {
    const auto id = insert_row({{"file_name", "kept.wav"}});
    // `RAISE(ABORT, ...)` makes SQLite fail the DELETE with this text, which is expected back as
    // the error. Were the file removed first, the row would be left without its recording.
    execute(
        "CREATE TRIGGER refuse BEFORE DELETE ON transcription_history "
        "BEGIN SELECT RAISE(ABORT, 'deletion refused'); END;");
    events_.clear();
    const auto deleted = delete_history_entry(manager(), id);
    ASSERT_FALSE(deleted.has_value());
    EXPECT_EQ(deleted.error(), "deletion refused");
    EXPECT_TRUE(recording_exists("kept.wav"));
    EXPECT_EQ(text_column(id, "file_name"), "kept.wav");
    EXPECT_EQ(events_.count("history-updated"), 0u);
}

}  // namespace
}  // namespace wim_dax::history
