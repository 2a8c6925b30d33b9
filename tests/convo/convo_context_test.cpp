// Context items: attached by the pages, from the selection and the clipboard, and from picked
// files and folders within their limits.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "convo_fixture.h"

namespace wim_dax::convo::test {
namespace {

namespace fs = std::filesystem;

// Drives the context-item commands against files in a temporary directory that belongs to one
// test. A test lays files out with write, queues a dialog answer with pick, and then calls a
// picker command, which takes the oldest queued answer from dialogs_. The pick therefore has to
// come before the command that is meant to receive it. Items that a command attaches stay in the
// session made by prepare, so later calls in the same test still see them.
class ConvoContext : public ConvoFixture {
protected:
    ConvoContext() {
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer and not
        // a literal. The pointer it returns aims into pattern; assigning it to root_ copies the
        // text before pattern goes away.
        std::string pattern = (fs::temp_directory_path() / "convo-context-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
    }
    // remove_all deletes a symbolic link itself and does not follow it, so the directory cycle
    // built by one of the tests cannot trap the cleanup.
    ~ConvoContext() override { fs::remove_all(root_); }

    // The parent directories are made first because ofstream does not create them. The stream is a
    // temporary, so the content is flushed and closed at the end of that statement, before a
    // command can read the file.
    fs::path write(const fs::path& relative, const std::string& content) {
        const auto path = root_ / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // Queues one answer for one dialog. The filled optional means that the user chose something;
    // an empty optional is how a cancelled dialog looks.
    void pick(std::vector<fs::path> paths) {
        std::vector<dialogs::PickedLocation> picked(paths.begin(), paths.end());
        dialogs_->answer(std::optional(std::move(picked)));
    }

    std::vector<std::string> labels(const json& items) {
        std::vector<std::string> out;
        for (const auto& item : items) {
            out.push_back(item["label"]);
        }
        return out;
    }

    fs::path root_;
};

TEST_F(ConvoContext, AddedItemsCountBytesAndKeepTheirOrderWhenOneIsRemoved) {
    const auto id = prepare("files_context");
    const auto first = call(
        "convo_add_context_item",
        {{"sessionId", id}, {"label", " L "}, {"sourceType", "anything"}, {"content", "héllo"}});
    // The count is in UTF-8 bytes: the text has five characters, but é takes two bytes, so 1 + 2 +
    // 3 gives 6.
    EXPECT_EQ(first["char_count"], 6);
    EXPECT_EQ(first["label"], " L ");
    EXPECT_EQ(first["source_type"], "anything");
    const auto second =
        call("convo_add_context_item",
             {{"sessionId", id}, {"label", "b"}, {"sourceType", "text"}, {"content", ""}});
    const auto third =
        call("convo_add_context_item",
             {{"sessionId", id}, {"label", "c"}, {"sourceType", "text"}, {"content", "c"}});
    EXPECT_EQ(error_of("convo_remove_context_item", {{"sessionId", id}, {"itemId", "missing"}}),
              "Context item missing not found");
    EXPECT_EQ(call("convo_remove_context_item", {{"sessionId", id}, {"itemId", second["id"]}}),
              json(nullptr));
    // Comparing whole records shows that the refused removal changed nothing and that taking out
    // the middle item left its neighbours as they were, in order.
    EXPECT_EQ(call("convo_list_context_items", {{"sessionId", id}}), json::array({first, third}));
}

TEST_F(ConvoContext, AnUnknownSessionStoresNothing) {
    const auto id = prepare("files_context");
    EXPECT_EQ(
        error_of(
            "convo_add_context_item",
            {{"sessionId", "other"}, {"label", "a"}, {"sourceType", "text"}, {"content", "x"}}),
        "Session other not found");
    EXPECT_EQ(error_of("convo_remove_context_item", {{"sessionId", "other"}, {"itemId", "x"}}),
              "Session other not found");
    EXPECT_EQ(call("convo_list_context_items", {{"sessionId", id}}), json::array());
}

TEST_F(ConvoContext, PickedFilesAreAttachedWithinTheSizeLimitUntilOneFails) {
    const auto id = prepare("files_context");
    // Exactly at the limit of 100000 bytes, so it is accepted; the next file is one byte longer
    // and is refused.
    const auto notes = write("me/notes.txt", std::string(100000, 'a'));
    const auto large = write("large.txt", std::string(100001, 'a'));
    // The bytes ff and fe cannot occur in UTF-8, so this file exists and is small but cannot be
    // read as text.
    const auto broken = write("broken.txt", "ok\xff\xfe");
    pick({notes});
    const auto attached = call("convo_pick_files_context", {{"sessionId", id}});
    ASSERT_EQ(attached.size(), 1u) << attached.dump().substr(0, 300);
    EXPECT_EQ(attached[0]["label"], "notes.txt");
    EXPECT_EQ(attached[0]["source_type"], "file");
    EXPECT_EQ(attached[0]["char_count"], 100000);

    pick({large});
    EXPECT_EQ(error_of("convo_pick_files_context", {{"sessionId", id}}),
              "File too large (100001 bytes, max 100000)");
    // The same path appears twice and was also attached by the first pick. Nothing merges
    // duplicates, so the final list holds two items made from notes.txt.
    pick({notes, broken, notes});
    EXPECT_EQ(error_of("convo_pick_files_context", {{"sessionId", id}}),
              "Failed to read file (not valid UTF-8?): stream did not contain valid UTF-8");
    pick({root_ / "gone.txt"});
    EXPECT_EQ(error_of("convo_pick_files_context", {{"sessionId", id}}),
              "File not found: " + (root_ / "gone.txt").string());
    // The first pick and the first file of the third stay; nothing after the failing file.
    EXPECT_EQ(call("convo_list_context_items", {{"sessionId", id}}).size(), 2u);
    const auto asked = dialogs_->asked();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0].title, "Attach files");
    EXPECT_TRUE(asked[0].multiple);
    EXPECT_FALSE(asked[0].folders);
}

TEST_F(ConvoContext, AFolderPickTakesAtMostFiftyFilesAndHalfAMegabyte) {
    const auto id = prepare("files_context");
    for (int i = 0; i < 60; ++i) {
        // Sixty files of six or seven bytes stay far below the size limit, so the count limit is
        // what stops this pick at 50.
        write("many/f" + std::to_string(i) + ".txt", "text " + std::to_string(i));
    }
    for (int i = 0; i < 8; ++i) {
        // Here the total size decides: five files make 450000 bytes, and a sixth would make
        // 540000, which is over half a megabyte.
        write("big/f" + std::to_string(i) + ".txt", std::string(90000, 'x'));
    }
    pick({root_ / "many"});
    EXPECT_EQ(call("convo_pick_folder_context", {{"sessionId", id}}).size(), 50u);
    pick({root_ / "big"});
    const auto big = call("convo_pick_folder_context", {{"sessionId", id}});
    EXPECT_EQ(big.size(), 5u);
    EXPECT_EQ(big[0]["source_type"], "folder");
    EXPECT_EQ(dialogs_->asked().back().title, "Attach folder");
    EXPECT_TRUE(dialogs_->asked().back().folders);
}

TEST_F(ConvoContext, AFolderPickSkipsHiddenAndBinaryNamesAndLabelsByRelativePath) {
    const auto id = prepare("files_context");
    // The contents are plain text, so names alone decide here. The upper-case endings in a.PNG and
    // foo.tar.GZ check that case is ignored, .git/config is dropped because of its hidden
    // directory, and Makefile shows that a name without an extension is accepted.
    for (const auto* name : {"tree/a.PNG", "tree/.env", "tree/Makefile", "tree/.git/config",
                             "tree/src/main.txt", "tree/foo.tar.GZ", "tree/note.pdf"}) {
        write(name, "small text");
    }
    // The byte c3 opens a two-byte character, but 28 cannot continue it. A folder pick passes over
    // such a file, whereas a file pick reports an error for it.
    write("tree/bad.txt", "\xc3\x28");
    pick({root_ / "tree"});
    auto got = labels(call("convo_pick_folder_context", {{"sessionId", id}}));
    // Sorting keeps the check independent of the order in which the directory is walked.
    std::ranges::sort(got);
    EXPECT_EQ(got, (std::vector<std::string>{"Makefile", "src/main.txt"}));
}

TEST_F(ConvoContext, FoldersOfImagesCancelledPicksAndLinkCyclesEndQuietly) {
    write("images/a.png", "x");
    write("images/b.JPG", "x");
    // One answer serves three commands: the first gets the folder of images, and the other two
    // find the queue empty and see a cancelled dialog. With nothing to attach, the unknown session
    // id causes no error.
    pick({root_ / "images"});
    EXPECT_EQ(call("convo_pick_folder_context", {{"sessionId", "unknown"}}), json::array());
    EXPECT_EQ(call("convo_pick_files_context", {{"sessionId", "unknown"}}), json::array());
    EXPECT_EQ(call("convo_pick_folder_context", {{"sessionId", "unknown"}}), json::array());

    const auto id = prepare("files_context");
    write("loop/inner/file.txt", "inside");
    // The link leads back to the top of the picked folder, so a walk that followed it would reach
    // file.txt again and again through longer paths. The single label shows that it is listed
    // once.
    fs::create_directory_symlink(root_ / "loop", root_ / "loop/inner/back");
    pick({root_ / "loop"});
    EXPECT_EQ(labels(call("convo_pick_folder_context", {{"sessionId", id}})),
              std::vector<std::string>{"inner/file.txt"});

    const auto file = write("plain.txt", "x");
    pick({file});
    EXPECT_EQ(error_of("convo_pick_folder_context", {{"sessionId", id}}),
              "Not a directory: " + file.string());
}

TEST_F(ConvoContext, PickersWithoutADisplayAndRemotePlacesAnswerTheirTexts) {
    // An unexpected value is a dialog that failed, unlike an empty optional, which is a cancelled
    // one. One command uses up one answer, so the failure is queued again for the folder picker.
    dialogs_->answer(std::unexpected(std::string("no display is available.")));
    EXPECT_EQ(error_of("convo_pick_files_context", {{"sessionId", "s"}}),
              "Failed to open file picker: no display is available.");
    dialogs_->answer(std::unexpected(std::string("no display is available.")));
    EXPECT_EQ(error_of("convo_pick_folder_context", {{"sessionId", "s"}}),
              "Failed to open folder picker: no display is available.");
    // A remote location carries an address and no local path, so the command has to refuse it
    // before trying to read a file.
    dialogs_->answer(std::optional(
        std::vector<dialogs::PickedLocation>{dialogs::RemoteLocation{"smb://host/share/a.txt"}}));
    EXPECT_EQ(error_of("convo_pick_files_context", {{"sessionId", "s"}}),
              "Selected file path is not readable: smb://host/share/a.txt is not a local file");
}

TEST_F(ConvoContext, SelectionAndClipboardAreReadWithoutTouchingSessions) {
    desktop_->set_selection(std::string(" \n\t "));
    EXPECT_EQ(call("convo_capture_selection"), json(nullptr));
    // This particular error text counts as an empty selection and gives null, like a blank
    // selection. Another error, such as the keyboard one below, reaches the page unchanged.
    desktop_->set_selection(std::unexpected(std::string("Nothing is selected.")));
    EXPECT_EQ(call("convo_capture_selection"), json(nullptr));
    desktop_->set_selection(std::string("  chosen words "));
    EXPECT_EQ(call("convo_capture_selection"), "  chosen words ");
    desktop_->set_selection(std::unexpected(std::string("There is no keyboard.")));
    EXPECT_EQ(error_of("convo_capture_selection"), "There is no keyboard.");

    desktop_->set_clipboard(std::string("clip"));
    EXPECT_EQ(call("convo_get_clipboard_text"), "clip");
    // Unlike a selection error, a clipboard error gets a prefix in front of its text.
    desktop_->set_clipboard(std::unexpected(std::string("The clipboard is locked.")));
    EXPECT_EQ(error_of("convo_get_clipboard_text"),
              "Failed to read clipboard text: The clipboard is locked.");
}

}  // namespace
}  // namespace wim_dax::convo::test
