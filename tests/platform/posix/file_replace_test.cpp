// Files put whole into a folder someone else may have prepared: whatever stands at the name, a
// link above all, is replaced itself and never written through, over real files and links.
#include "platform/posix/file_replace.h"

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "support/file_bytes.h"
#include "support/file_mode.h"
#include "support/temp_home.h"

namespace wim_dax::posix {
namespace {

namespace fs = std::filesystem;

class FileReplace : public ::testing::Test {
protected:
    test::TempHome home;
    fs::path folder = home.root() / "out";
    fs::path notes = home.root() / "notes.txt";  // private, outside the folder
    test::OpenUmask umask;

    void SetUp() override {
        fs::create_directories(folder);
        test::write_file(notes, "my private notes");
        fs::permissions(notes, fs::perms(0600));
    }
};

TEST_F(FileReplace, WhatStandsAtTheNameIsReplacedAndALinksTargetIsLeftAsItWas) {
    fs::create_directories(home.root() / "elsewhere");
    // The two links differ in their target: one exists and could be overwritten, the other does
    // not and could be created. Both links have to give way to a plain file.
    const struct {
        const char* name;
        std::function<void(const fs::path&)> prepare;
    } cases[] = {
        {"nothing", [](const fs::path&) {}},
        {"an old transcript", [](const fs::path& at) { test::write_file(at, "old words"); }},
        {"a link to private notes", [this](const fs::path& at) { fs::create_symlink(notes, at); }},
        {"a link to where no file is",
         [this](const fs::path& at) { fs::create_symlink(home.root() / "elsewhere" / "new", at); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path at = folder / (std::string(c.name) + ".txt");
        c.prepare(at);
        ASSERT_TRUE(replace_file(at, "go forward ten meters", 0644));
        // is_symlink looks at the name itself, while read_file below would follow a link and find
        // the same words in its target.
        EXPECT_FALSE(fs::is_symlink(at));
        EXPECT_EQ(test::read_file(at), "go forward ten meters");
        EXPECT_EQ(test::file_mode(at), 0644u);
    }
    EXPECT_EQ(test::read_file(notes), "my private notes");
    // A chmod that followed the link would show here as 0644.
    EXPECT_EQ(test::file_mode(notes), 0600u);
    EXPECT_FALSE(fs::exists(home.root() / "elsewhere" / "new")) << "nothing made through a link";
    // One file for each case; a leftover temporary file would make five.
    EXPECT_EQ(test::folder_entries(folder).size(), 4u) << "no temporary file is left";
}

// The mode has to come out as widest without the umask's bits: 0666 under 022 gives 0644, and 0644
// under 077 gives 0600. The same name is written each time, so the mode of the file already there
// must not carry over.
TEST_F(FileReplace, TheFileIsNeverMoreOpenThanAskedNorThanTheUmaskAllows) {
    const struct {
        mode_t widest;
        mode_t umask;
        unsigned expected;
    } cases[] = {{0600, 022, 0600},
                 {0644, 022, 0644},
                 {0640, 022, 0640},
                 {0666, 022, 0644},
                 {0644, 077, 0600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.widest) + " " + std::to_string(c.umask));
        // The umask belongs to the whole process, so it is put back before the assertion, which
        // could leave the test early.
        const mode_t previous = ::umask(c.umask);
        const fs::path at = folder / "t.txt";
        const auto written = replace_file(at, "words", c.widest);
        ::umask(previous);
        ASSERT_TRUE(written) << written.error();
        EXPECT_EQ(test::file_mode(at), c.expected);
    }
}

TEST_F(FileReplace, AFailureLeavesTheNameAsItWasAndNoTemporaryFile) {
    fs::create_directories(folder / "a folder.txt");
    // The name is held by a folder, which a file cannot replace. The single entry counted
    // afterwards is that folder, so nothing temporary stayed beside it.
    const auto onto_folder = replace_file(folder / "a folder.txt", "words", 0644);
    ASSERT_FALSE(onto_folder);
    EXPECT_EQ(onto_folder.error(), "Is a directory (os error 21)");
    EXPECT_TRUE(fs::is_directory(folder / "a folder.txt"));
    EXPECT_EQ(test::folder_entries(folder).size(), 1u) << "the temporary file was removed";

    // A missing parent folder is not created but reported.
    const auto nowhere = replace_file(home.root() / "missing" / "t.txt", "words", 0644);
    ASSERT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace wim_dax::posix
