// Which folders may be watched and which of their files are recordings, over real folders,
// links and modes: the rules the patch route, the commands, the listing and the supervisor share.
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "file_transcription/watch_folder_trust.h"
#include "file_transcription/watched_recording.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::file_transcription {
namespace {

namespace fs = std::filesystem;

// Only has to differ from the id the test runs under, so that a folder handed to it counts as
// someone else's.
constexpr uid_t kNobody = 65534;

// Gives each test its own `home`, below which `folder` makes real directories, so modes, links and
// owners are those of the file system and nothing is mocked.
class WatchFolderRules : public ::testing::Test {
protected:
    // The mode is set in a step of its own because `create_directories` is subject to the umask:
    // under a umask of 022 a folder meant to be 0777 would come out as 0755 and the cases about
    // open folders would test nothing. `fs::permissions` replaces the mode outright.
    fs::path folder(const std::string& name, fs::perms mode = fs::perms(0755)) {
        const fs::path path = home.root() / name;
        fs::create_directories(path);
        fs::permissions(path, mode);
        return path;
    }
    // Folds the result into one string so that a table can hold accepted and refused folders side
    // by side. "watched" is a word of this test; the other texts are the checker's own errors.
    static std::string verdict(const fs::path& path) {
        const auto checked = check_watch_folder(path);
        return checked ? std::string("watched") : checked.error();
    }

    test::TempHome home;
};

// Compares whole messages, since they tell which rule was applied first as well as that the folder
// was refused.
TEST_F(WatchFolderRules, AFolderIsWatchedOnlyWhenItIsTheUsersOwn) {
    const fs::path own = folder("Recordings");
    const fs::path open = folder("open", fs::perms(0777));
    const fs::path wav = own / "talk.wav";
    test::write_file(wav, "RIFF");
    fs::create_symlink(own, home.root() / "to-own");
    fs::create_symlink(open, home.root() / "to-open");
    // Ends the refusals that rest on trust. The two cases that are not folders at all have a
    // message without it.
    const std::string tail = ", so Wim Dax does not watch it.";
    struct Case {
        fs::path path;
        std::string expected;
    };
    // Messages quote the path as it was given: `to-open` is refused for the mode of its target but
    // named as the link. `open / "inner"` is never created, yet the answer is about its writable
    // parent, so the parents are judged before existence; `own / "missing"`, below a sound parent,
    // gets the plain "is not a folder".
    std::vector<Case> cases = {
        {own, "watched"},
        {home.root() / "to-own", "watched"},
        {open, "The folder " + open.string() + " is writable by other users" + tail},
        {home.root() / "to-open",
         "The folder " + (home.root() / "to-open").string() + " is writable by other users" + tail},
        {open / "inner", "The folder " + (open / "inner").string() + " lies in " + open.string() +
                             ", which is writable by other users" + tail},
        {"/tmp", "The folder /tmp is writable by other users" + tail},
        {"Recordings", "The folder Recordings is not an absolute path" + tail},
        {own / "missing", "'" + (own / "missing").string() + "' is not a folder"},
        {wav, "'" + wav.string() + "' is not a folder"},
        {"/proc", "The folder /proc holds the system's own files" + tail},
        {"/proc/self",
         "The folder /proc/self lies in /proc, which holds the system's own files" + tail},
        {"/sys/kernel",
         "The folder /sys/kernel lies in /sys, which holds the system's own files" + tail},
    };
    // These two are not present on every system, and an absent one would be answered with "is not
    // a folder", so only those found here join the table.
    for (const char* shared : {"/var/tmp", "/dev/shm"}) {
        if (fs::is_directory(shared)) {
            cases.push_back({shared, "The folder " + std::string(shared) +
                                         " is writable by other users" + tail});
        }
    }
    // Giving a folder to another user takes root's rights, so this case is left out when the tests
    // run as an ordinary user.
    if (::geteuid() == 0) {
        const fs::path theirs = folder("theirs");
        EXPECT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
        cases.push_back(
            {theirs, "The folder " + theirs.string() + " belongs to another user" + tail});
    }
    for (const auto& c : cases) {
        EXPECT_EQ(verdict(c.path), c.expected) << c.path;
    }
}

// The new list is judged against the stored one: a folder is checked when it is added or goes from
// off to on. One that was already stored does not block edits to other folders, even if it would
// be refused today.
TEST_F(WatchFolderRules, AChangeIsRefusedForANewOrReenabledFolderThatMayNotBeWatched) {
    const fs::path own = folder("Recordings");
    const fs::path open = folder("open", fs::perms(0777));
    // The id comes from the folder's name, so the same folder has the same id and path in both
    // lists and a flipped `enabled` reads as a change to one entry.
    const auto entry = [](const fs::path& path, bool enabled) {
        return settings::WatchFolderConfig{
            .id = path.filename().string(), .path = path.string(), .enabled = enabled};
    };
    using Folders = std::vector<settings::WatchFolderConfig>;
    // Being off does not excuse a new folder: `{}` to `{open, off}` is refused. For a stored one
    // the direction counts: on to off passes, off to on is refused, on to on passes.
    const struct {
        const char* name;
        Folders before;
        Folders after;
        bool refused;
    } cases[] = {
        {"a new own folder", {}, {entry(own, true)}, false},
        {"a new open folder", {entry(own, true)}, {entry(own, true), entry(open, true)}, true},
        {"a new open folder, off", {}, {entry(open, false)}, true},
        {"a stored open folder kept",
         {entry(open, true)},
         {entry(open, true), entry(own, true)},
         false},
        {"a stored open folder turned off", {entry(open, true)}, {entry(open, false)}, false},
        {"a stored open folder turned on", {entry(open, false)}, {entry(open, true)}, true},
        {"a folder removed", {entry(open, true), entry(own, true)}, {entry(own, true)}, false},
    };
    for (const auto& c : cases) {
        const auto checked = check_watch_folder_change(c.before, c.after);
        EXPECT_EQ(!checked.has_value(), c.refused) << c.name;
        // `error()` may only be read on a refusal. In each refused case `open` is the offending
        // folder, so a single message fits them.
        if (!checked) {
            EXPECT_EQ(checked.error(), "The folder " + open.string() +
                                           " is writable by other users, so Wim Dax does not "
                                           "watch it.")
                << c.name;
        }
    }
}

// The reason depends on the path and on what the links along it are, and an absent value means
// that nothing speaks against the file.
TEST_F(WatchFolderRules, LinksHiddenNamesAndPathsOutsideTheFolderAreNoRecordings) {
    const fs::path root = folder("Recordings");
    const fs::path elsewhere = folder("elsewhere");
    // A real, readable file, so the cases that lead to it are refused for the way there and not
    // because it is missing.
    test::write_file(elsewhere / "secret.wav", "RIFF");
    for (const char* name : {"talk.wav", "phone/talk.wav", ".cache/talk.wav", ".talk.wav"}) {
        // Makes `phone` and `.cache` on the way; for the names directly in `root` the parent
        // exists already, which is no error.
        fs::create_directories((root / name).parent_path());
        test::write_file(root / name, "RIFF");
    }
    fs::create_symlink(elsewhere / "secret.wav", root / "secret.wav");
    // Points at a recording in the same folder, which shows that a link is refused wherever its
    // target lies.
    fs::create_symlink(root / "talk.wav", root / "again.wav");
    fs::create_symlink(elsewhere, root / "linked");
    // Expects the path exactly as passed in, so a `..` in it stays in the message.
    const auto shown = [&](const fs::path& path, const std::string& why) {
        return std::optional<std::string>("'" + path.string() + "' " + why);
    };
    // A `..` is resolved before the place is judged: `phone/../talk.wav` is still inside,
    // `../elsewhere/secret.wav` is not. `linked/secret.wav` is itself a regular file, so its
    // reason names the linked folder above it. The watched folder does not count as lying inside
    // itself.
    const struct {
        fs::path path;
        std::optional<std::string> reason;
    } cases[] = {
        {root / "talk.wav", std::nullopt},
        {root / "phone" / "talk.wav", std::nullopt},
        {root / "phone" / ".." / "talk.wav", std::nullopt},
        {root / "gone.wav", std::nullopt},  // whoever reads it finds it gone
        {root / ".talk.wav", shown(root / ".talk.wav", "is hidden")},
        {root / ".cache" / "talk.wav",
         shown(root / ".cache" / "talk.wav", "lies in a hidden folder")},
        {root / "secret.wav", shown(root / "secret.wav", "is a link")},
        {root / "again.wav", shown(root / "again.wav", "is a link")},
        {root / "linked" / "secret.wav",
         shown(root / "linked" / "secret.wav", "lies in a linked folder")},
        {elsewhere / "secret.wav",
         shown(elsewhere / "secret.wav", "is outside the watched folder")},
        {root / ".." / "elsewhere" / "secret.wav",
         shown(root / ".." / "elsewhere" / "secret.wav", "is outside the watched folder")},
        {root, shown(root, "is outside the watched folder")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(passed_over_reason(root, c.path), c.reason) << c.path;
        // A path ending in a separator has an additional empty last component in
        // `std::filesystem`, so comparing components one by one without allowing for it would put
        // every file outside the folder.
        EXPECT_EQ(passed_over_reason(root.string() + "/", c.path), c.reason)
            << c.path << " under the folder written with a trailing separator";
    }
}

}  // namespace
}  // namespace wim_dax::file_transcription
