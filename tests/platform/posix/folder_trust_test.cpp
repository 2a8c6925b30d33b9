// Folders judged before the program reads from or writes into them, over real folders and modes:
// one that does not exist yet is judged by the nearest folder above it that does.
#include "platform/posix/folder_trust.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace wim_dax::posix {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr std::string_view kConsequence = "Wim Dax does not read models from it";

class FolderTrust : public ::testing::Test {
protected:
    fs::path folder(const std::string& name, fs::perms mode) {
        const fs::path path = home.root() / name;
        fs::create_directories(path);
        // Set apart from the creation, because the umask would take bits away there: 0777 under
        // 022 would end as 0755.
        fs::permissions(path, mode);
        return path;
    }
    // Gives "trusted" when the check passes and otherwise the full error sentence, so a wrong pass
    // shows up as a readable mismatch.
    std::string sentence(const fs::path& path) {
        const auto checked = check_user_folder(path, kConsequence);
        return checked ? std::string("trusted") : checked.error();
    }

    test::TempHome home;
};

TEST_F(FolderTrust, AMissingFolderIsJudgedByTheNearestFolderAboveItThatExists) {
    const fs::path open = folder("open", fs::perms(0777));
    const fs::path own = folder("own", fs::perms(0755));
    // As writable by others as `open`, but the sticky bit keeps them from renaming or removing
    // what they do not own, so a folder made here cannot be swapped.
    const fs::path sticky = folder("sticky", fs::perms(01777));
    const fs::path file = home.root() / "notes.txt";
    fs::create_symlink(open, home.root() / "to-open");
    { std::ofstream(file) << "x"; }
    struct Case {
        fs::path path;
        std::optional<fs::path> above_at_fault;  // none: trusted
    } const cases[] = {
        {open / "models", open},
        {open / "a" / "b" / "c", open},
        {home.root() / "to-open" / "models", open},  // the link's target is judged
        {own / "models", std::nullopt},
        {own / "a" / "b", std::nullopt},
        {sticky / "models", std::nullopt},  // none but its maker may take the name
        {file / "models", std::nullopt},    // nothing can be made there at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        // For `open/a/b/c` the search climbs past b and a, which do not exist, and stops at
        // `open`, whose mode 0777 is the fault.
        const auto untrusted = first_untrusted_part(c.path);
        // Both have to be set or both empty; past this, an empty result ends the case and a set
        // one may be read.
        ASSERT_EQ(untrusted.has_value(), c.above_at_fault.has_value());
        if (!untrusted) {
            continue;
        }
        // For the path through the link, part is the resolved folder `open`, not `to-open`, while
        // the sentence still begins with the path as it was asked for.
        EXPECT_EQ(untrusted->part, *c.above_at_fault);
        EXPECT_EQ(untrusted->fault, TrustFault::OthersWritable);
        EXPECT_TRUE(untrusted->above);
        EXPECT_EQ(sentence(c.path), "The folder " + c.path.string() + " lies in " +
                                        c.above_at_fault->string() +
                                        ", which is writable by other users, so Wim Dax does "
                                        "not read models from it.");
    }
}

TEST_F(FolderTrust, AMissingFolderInAnotherUsersFolderIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only the administrator gives a folder away";
    }
    // Mode 0755 lets nobody but the owner write, so the ownership is the one fault left to report.
    const fs::path theirs = folder("theirs", fs::perms(0755));
    ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
    EXPECT_EQ(sentence(theirs / "models"), "The folder " + (theirs / "models").string() +
                                               " lies in " + theirs.string() +
                                               ", which belongs to another user, so Wim Dax "
                                               "does not read models from it.");
}

// The fault is Relative for each, the empty path included, whose sentence has two spaces in a row
// where the name would stand.
TEST_F(FolderTrust, ARelativePathIsRefusedWhateverItNames) {
    for (const char* path : {"models", "./models", "../models", ""}) {
        SCOPED_TRACE(path);
        const auto untrusted = first_untrusted_part(path);
        ASSERT_TRUE(untrusted);
        EXPECT_EQ(untrusted->fault, TrustFault::Relative);
        EXPECT_EQ(sentence(path), "The folder " + std::string(path) +
                                      " is not an absolute path, so Wim Dax does not read "
                                      "models from it.");
    }
}

}  // namespace
}  // namespace wim_dax::posix
