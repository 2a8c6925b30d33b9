// Copying a file or a folder tree into place, as the speech store and the OCR import do: what is
// copied in each mode, the bytes counted, and the sentence of a failed copy.
#include "platform/file_access/tree_copy.h"

#include <gtest/gtest.h>

#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::file_access {
namespace {

namespace fs = std::filesystem;
using test::files_below;
using test::read_file;
using test::write_file;

TEST(TreeCopy, EachModeCopiesItsEntriesAndCountsTheirBytes) {
    test::TempHome home;
    const fs::path tree = home.root() / "tree";
    write_file(tree / "a.txt", "aa");
    write_file(tree / ".hidden", "h");
    write_file(tree / "sub" / "b.txt", "bbb");
    write_file(tree / "sub" / ".git" / "c", "cccc");
    write_file(home.root() / "outside.txt", "12345");
    fs::create_symlink(home.root() / "outside.txt", tree / "linked.txt");

    const struct {
        const char* name;
        TreeCopy options;
        std::vector<std::string> files;
        std::uint64_t bytes;
    } cases[] = {
        {"everything, a link as its file",
         {},
         {".hidden", "a.txt", "linked.txt", "sub/.git/c", "sub/b.txt"},
         15},
        {"without hidden names", {.skip_hidden = true}, {"a.txt", "linked.txt", "sub/b.txt"}, 10},
        {"without links",
         {.skip_links = true},
         {".hidden", "a.txt", "sub/.git/c", "sub/b.txt"},
         10},
        {"neither", {.skip_hidden = true, .skip_links = true}, {"a.txt", "sub/b.txt"}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path to = home.root() / c.name / "deep";
        const auto copied = copy_tree(tree, to, c.options);
        ASSERT_TRUE(copied) << copied.error();
        EXPECT_EQ(*copied, c.bytes);
        EXPECT_EQ(files_below(to), c.files);
        EXPECT_EQ(read_file(to / "sub" / "b.txt"), "bbb");
        EXPECT_FALSE(fs::is_symlink(to / "linked.txt"));
    }
}

TEST(TreeCopy, AFileIsCopiedOverTheOldOneAndAFailureNamesThePath) {
    test::TempHome home;
    const fs::path file = home.root() / "one.txt";
    write_file(file, "new");
    write_file(home.root() / "to" / "one.txt", "the old bytes");
    const auto copied = copy_tree(file, home.root() / "to" / "one.txt");
    ASSERT_TRUE(copied) << copied.error();
    EXPECT_EQ(*copied, 3u);
    EXPECT_EQ(read_file(home.root() / "to" / "one.txt"), "new");

    const fs::path missing = home.root() / "nothing";
    EXPECT_EQ(copy_tree(missing, home.root() / "x").error(),
              "Source path '" + missing.string() + "' does not exist.");
    // A folder that cannot be made because a file stands where its parent belongs.
    EXPECT_EQ(copy_tree(home.root() / "to", file / "inside").error(),
              "Failed to create '" + (file / "inside").string() + "': Not a directory");
    // A link to a folder is not followed into when links are copied as files.
    fs::create_directories(home.root() / "tree");
    fs::create_directory_symlink(home.root() / "to", home.root() / "tree" / "folder");
    const auto through = copy_tree(home.root() / "tree", home.root() / "copy");
    ASSERT_FALSE(through);
    EXPECT_TRUE(through.error().starts_with("Failed to copy '" +
                                            (home.root() / "tree" / "folder").string() + "': "))
        << through.error();
}

}  // namespace
}  // namespace wim_dax::file_access
