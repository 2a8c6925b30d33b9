// Deleting entries, recording paths, revealing files and retrying exports, as the page calls them.
#include <gtest/gtest.h>

#include "history_commands_fixture.h"

namespace wim_dax::commands::history::test {
namespace {

using nlohmann::json;

// Runs the commands that delete entries, answer recording paths, reveal files and retry exports,
// and checks both the answer and the side effects. A test inserts rows straight into the database,
// calls a command by name, and then compares the error text with the row count, the files on disk,
// the paths the opener recorded and the number of history-updated events. The event record and the
// opener's list grow through a test, so steps that count again either clear the events first or
// expect the running total.
class HistoryFileCommands : public HistoryCommandsTest {
protected:
    bool recording_exists(const std::string& name) const {
        return std::filesystem::exists(recordings_dir() / name);
    }
};

TEST_F(HistoryFileCommands, DeleteRemovesRowAndRecordingAndAnnounces) {
    // The saved flag does not protect an entry from an explicit delete; it matters for the
    // automatic clean-up only.
    const auto saved = insert_row({{"file_name", "saved.wav"}, {"saved", std::int64_t{1}}});
    EXPECT_EQ(ok("delete_history_entry", {{"id", saved}}), nullptr);
    EXPECT_FALSE(recording_exists("saved.wav"));
    EXPECT_EQ(row_count(), 0);
    EXPECT_EQ(updates(), 1u);

    // Deleting an id that has no row still succeeds and still announces. Without the clear, the
    // count below would be 2, because the first deletion has already sent one event.
    events_.clear();
    EXPECT_EQ(ok("delete_history_entry", {{"id", 999}}), nullptr);
    EXPECT_EQ(updates(), 1u);

    // The stored name climbs out of the recordings folder to a file that really exists. The row
    // must go, but the file must keep its content, since a name taken from the database may not
    // lead a deletion outside the folder.
    wim_dax::test::write_file(data_dir() / "x.wav", "not ours");
    const auto escaping = insert_row({{"file_name", "../x.wav"}}, false);
    EXPECT_EQ(ok("delete_history_entry", {{"id", escaping}}), nullptr);
    EXPECT_EQ(row_count(), 0);
    EXPECT_EQ(wim_dax::test::read_file(data_dir() / "x.wav"), "not ours");
}

TEST_F(HistoryFileCommands, RefusedRowDeletionKeepsTheRecordingAndSendsNothing) {
    const auto id = insert_row({{"file_name", "kept.wav"}});
    // The trigger makes SQLite abort the DELETE, and its message comes back unchanged as the
    // command's error. The recording has to outlive this failure, otherwise a row would remain
    // that points to a missing file.
    execute(
        "CREATE TRIGGER refuse BEFORE DELETE ON transcription_history "
        "BEGIN SELECT RAISE(ABORT, 'deletion refused'); END;");
    EXPECT_EQ(failure("delete_history_entry", {{"id", id}}), "deletion refused");
    EXPECT_TRUE(recording_exists("kept.wav"));
    EXPECT_EQ(row_count(), 1);
    EXPECT_EQ(updates(), 0u);
}

TEST_F(HistoryFileCommands, AudioPathIsAnsweredForPlainNamesOnly) {
    // The path is put together from the name without looking at the disk, so a recording that was
    // never written gets an answer too.
    EXPECT_EQ(ok("get_audio_file_path", {{"fileName", "never-written.wav"}}),
              (recordings_dir() / "never-written.wav").string());
    // The rule is a single plain file name: "a/b.wav" would stay inside the recordings folder and
    // is refused all the same.
    for (const char* name : {"", ".", "..", "../x.wav", "a/b.wav"}) {
        EXPECT_EQ(failure("get_audio_file_path", {{"fileName", name}}), "Invalid file path")
            << name;
    }
}

TEST_F(HistoryFileCommands, RevealingARecording) {
    write_recording("here.wav");
    EXPECT_EQ(ok("reveal_history_recording_in_folder", {{"fileName", "here.wav"}}), nullptr);
    ASSERT_EQ(opener_->revealed.size(), 1u);
    EXPECT_EQ(opener_->revealed[0], recordings_dir() / "here.wav");

    // The outside file exists, so "../x.wav" is refused for where it points and not because
    // nothing is there. Every refusal repeats the name as given, which leaves the message ending
    // in a colon and a space for the empty name.
    wim_dax::test::write_file(data_dir() / "x.wav", "outside");
    for (const char* name : {"gone.wav", "../x.wav", "", ".."}) {
        EXPECT_EQ(failure("reveal_history_recording_in_folder", {{"fileName", name}}),
                  std::string("Recording file not found: ") + name);
    }
    // Still the one path from the successful call: the refused names never reached the opener.
    EXPECT_EQ(opener_->revealed.size(), 1u);

    // Without a desktop the opener says why, inside the command's own sentence.
    opener_->failure = opener::HeadlessOpener().reveal_path(recordings_dir() / "here.wav").error();
    EXPECT_EQ(failure("reveal_history_recording_in_folder", {{"fileName", "here.wav"}}),
              "Failed to reveal recording: Cannot open " +
                  (recordings_dir() / "here.wav").string() +
                  ": the application runs without a desktop.");
}

TEST_F(HistoryFileCommands, RetryingAnExport) {
    // Neither row carries export settings. The complete one is stopped by its status, while the
    // failed one passes that check and is stopped by the missing settings.
    const auto complete = insert_row({{"markdown_export_status", "complete"}});
    const auto unsaved = insert_row({{"markdown_export_status", "failed"}});
    EXPECT_EQ(failure("retry_history_markdown_export", {{"id", 999}}),
              "History entry not found: 999");
    EXPECT_EQ(failure("retry_history_markdown_export", {{"id", complete}}),
              "Only failed Markdown exports can be retried.");
    EXPECT_EQ(failure("retry_history_markdown_export", {{"id", unsaved}}),
              "This entry has no saved export settings. Create a new dictation after configuring "
              "Markdown export.");
    EXPECT_EQ(updates(), 0u);
}

TEST_F(HistoryFileCommands, RevealingAnExportChecksInOrder) {
    const auto note = data_dir() / "note.md";
    const auto folder = data_dir() / "folder.md";
    wim_dax::test::write_file(note, "# Note");
    // A directory with a Markdown name: it exists, yet it must not count as an exported file.
    std::filesystem::create_directories(folder);
    const std::string note_path = note.string();
    const std::string folder_path = folder.string();
    const std::string moved_path = (data_dir() / "moved.md").string();
    struct Case {
        std::vector<wim_dax::history::test_support::Column> columns;
        std::string error;
    };
    // Each case gets one check further than the case before: a wrong status despite an existing
    // file, then no path, then a path to nothing, then a path to a directory.
    const std::vector<Case> cases = {
        {{{"markdown_export_status", "failed"},
          {"markdown_export_path", std::string_view(note_path)}},
         "This history entry does not have a completed Markdown export."},
        {{{"markdown_export_status", "complete"}}, "The completed export has no saved file path."},
        {{{"markdown_export_status", "complete"},
          {"markdown_export_path", std::string_view(moved_path)}},
         "The exported Markdown file could not be found."},
        {{{"markdown_export_status", "complete"},
          {"markdown_export_path", std::string_view(folder_path)}},
         "The exported Markdown file could not be found."},
    };
    for (const auto& c : cases) {
        const auto id = insert_row(c.columns);
        EXPECT_EQ(failure("reveal_history_markdown_export", {{"id", id}}), c.error);
    }
    EXPECT_EQ(failure("reveal_history_markdown_export", {{"id", 999}}),
              "History entry not found: 999");
    EXPECT_TRUE(opener_->revealed.empty());

    const auto done = insert_row({{"markdown_export_status", "complete"},
                                  {"markdown_export_path", std::string_view(note_path)}});
    EXPECT_EQ(ok("reveal_history_markdown_export", {{"id", done}}), nullptr);
    EXPECT_EQ(opener_->revealed, std::vector<std::filesystem::path>{note});
    // The row and file are unchanged from the successful call, so the error can come only from the
    // opener, whose reason is appended to the command's own sentence.
    opener_->failure = "no file manager";
    EXPECT_EQ(failure("reveal_history_markdown_export", {{"id", done}}),
              "Could not reveal Markdown export: no file manager");
}

}  // namespace
}  // namespace wim_dax::commands::history::test
