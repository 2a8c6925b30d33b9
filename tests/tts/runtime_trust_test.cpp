// A speech runtime folder serves only when no other user can change what Wim Dax would run from
// it, on real folders given away with chown and opened up with chmod.
#include "tts/runtime_trust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

// Ownership can be given to a bare number, so no account with this id has to exist.
constexpr uid_t kNobody = 65534;
constexpr gid_t kUsersGroup = 100;  // Debian's "users"

void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "";
}

// A checkout as the runtime archive unpacks it: the package, and a venv whose Python is a link.
void make_checkout(const fs::path& root, const fs::path& python_target) {
    touch(root / "runtime" / "app.py");
    // The target is a real file outside the checkout, so following the link reaches something
    // whose owner and mode can be examined.
    touch(python_target);
    fs::create_directories(root / "venv" / "bin");
    fs::create_symlink(python_target, root / "venv" / "bin" / "python");
}

// Names two paths: the folder as the user gave it, and the part at fault, which may lie above it
// or outside it. The wording is compared in full.
std::string other_owner(const fs::path& folder, const fs::path& part) {
    return "The speech runtime folder '" + folder.string() + "' cannot be used: '" + part.string() +
           "' belongs to another user, and Wim Dax would run the program in it as "
           "you.";
}

// Used where permissions are at fault rather than ownership. The part may be a file, the folder
// itself or a folder above it.
std::string others_write(const fs::path& folder, const fs::path& part) {
    return "The speech runtime folder '" + folder.string() +
           "' cannot be used: other users can "
           "change '" +
           part.string() + "', and Wim Dax would run the program in it as you.";
}

// Each case builds a checkout that is sound except for the one thing its name describes, so a
// refusal can be traced to that part. Cases that should pass sit beside near twins that should
// not, such as the shared parent with and without the sticky bit. A missing folder passes too,
// since it holds nothing to run.
TEST(SpeechRuntimeTrust, EachPartAnotherUserCouldChangeRefusesTheFolder) {
    test::TempHome home;
    const bool root = ::geteuid() == 0;
    const fs::path base = home.root() / "cases";
    // The arrange step runs first and returns the folder to check. The error step then receives
    // both paths, because the part at fault can lie outside that folder.
    const struct Case {
        const char* name;
        bool gives_away;                                       // needs chown, so root
        std::function<fs::path(const fs::path& dir)> arrange;  // gives the folder to name
        std::function<std::string(const fs::path& dir, const fs::path& folder)> error;  // "": sound
    } cases[] = {
        {"the user's own checkout", false,
         [](const fs::path& dir) {
             make_checkout(dir / "speech", dir / "python3");
             return dir / "speech";
         },
         [](const fs::path&, const fs::path&) { return std::string(); }},
        {"a folder that does not exist", false, [](const fs::path& dir) { return dir / "none"; },
         [](const fs::path&, const fs::path&) { return std::string(); }},
        {"inside a sticky folder everybody writes to", false,
         [](const fs::path& dir) {
             make_checkout(dir / "shared" / "speech", dir / "python3");
             // In a sticky folder a user cannot rename or delete what belongs to someone else, so
             // the checkout inside stays in place although everybody may write beside it. The
             // usual temp folder works this way.
             fs::permissions(dir / "shared", fs::perms::all | fs::perms::sticky_bit);
             return dir / "shared" / "speech";
         },
         [](const fs::path&, const fs::path&) { return std::string(); }},
        {"inside a folder everybody writes to", false,
         [](const fs::path& dir) {
             make_checkout(dir / "shared" / "speech", dir / "python3");
             // Without the sticky bit any user could move "speech" aside and put another folder
             // under its name. Its own mode does not prevent that, so the parent is what the error
             // names.
             fs::permissions(dir / "shared", fs::perms::all);
             return dir / "shared" / "speech";
         },
         [](const fs::path& dir, const fs::path& folder) {
             return others_write(folder, dir / "shared");
         }},
        {"the folder itself open to everybody, sticky or not", false,
         [](const fs::path& dir) {
             make_checkout(dir / "speech", dir / "python3");
             // The sticky bit is no help on the checkout itself: others still could not replace
             // its files, but they could add new ones, and a program run from there may pick those
             // up.
             fs::permissions(dir / "speech", fs::perms::all | fs::perms::sticky_bit);
             return dir / "speech";
         },
         [](const fs::path&, const fs::path& folder) { return others_write(folder, folder); }},
        // A group every user is in: one of the user's own is the user alone.
        {"an entry script a shared group may change", true,
         [](const fs::path& dir) {
             make_checkout(dir / "speech", dir / "python3");
             const fs::path script = dir / "speech" / "runtime" / "app.py";
             fs::permissions(script, fs::perms::group_write, fs::perm_options::add);
             // A user id of -1 leaves the owner as it is, so the group and its write bit are the
             // sole difference from a sound checkout.
             EXPECT_EQ(::chown(script.c_str(), static_cast<uid_t>(-1), kUsersGroup), 0);
             return dir / "speech";
         },
         [](const fs::path&, const fs::path& folder) {
             return others_write(folder, folder / "runtime" / "app.py");
         }},
        {"a folder of another user", true,
         [](const fs::path& dir) {
             make_checkout(dir / "speech", dir / "python3");
             // Changes the top folder alone and leaves its contents with the test's user. That is
             // enough to refuse it, since a folder's owner can replace what is in it.
             EXPECT_EQ(::chown((dir / "speech").c_str(), kNobody, kNobody), 0);
             return dir / "speech";
         },
         [](const fs::path&, const fs::path& folder) { return other_owner(folder, folder); }},
        {"the package folder named, its checkout another user's", true,
         [](const fs::path& dir) {
             make_checkout(dir / "speech", dir / "python3");
             // The folder to check is the package, but the checkout above it was given away, so
             // the check has to look upwards. The message keeps "speech/runtime" as the folder and
             // names "speech" as the part.
             EXPECT_EQ(::chown((dir / "speech").c_str(), kNobody, kNobody), 0);
             return dir / "speech" / "runtime";
         },
         [](const fs::path& dir, const fs::path& folder) {
             return other_owner(folder, dir / "speech");
         }},
        {"the venv's bin folder another user's", true,
         [](const fs::path& dir) {
             make_checkout(dir / "speech", dir / "python3");
             // The package and the venv folder still belong to the test's user, so this is found
             // just by examining the folders on the way to the interpreter.
             EXPECT_EQ(::chown((dir / "speech" / "venv" / "bin").c_str(), kNobody, kNobody), 0);
             return dir / "speech";
         },
         [](const fs::path&, const fs::path& folder) {
             return other_owner(folder, folder / "venv" / "bin");
         }},
        {"the interpreter linked to another user's program", true,
         [](const fs::path& dir) {
             make_checkout(dir / "speech", dir / "elsewhere" / "python3");
             // The link and the folders around it are the user's own, and so is "elsewhere". The
             // check must follow the link to the program that would really run and name that file,
             // not the link.
             EXPECT_EQ(::chown((dir / "elsewhere" / "python3").c_str(), kNobody, kNobody), 0);
             return dir / "speech";
         },
         [](const fs::path& dir, const fs::path& folder) {
             return other_owner(folder, dir / "elsewhere" / "python3");
         }},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without root these cases are skipped quietly, so such a run covers the permission cases
        // but neither ownership by another user nor the shared group.
        if (c.gives_away && !root) {
            continue;  // giving a file away needs root
        }
        // A folder for each case keeps the modes and owners set by one from affecting the next.
        // Skipped cases use up no number.
        const fs::path dir = base / std::to_string(index++);
        fs::create_directories(dir);
        const fs::path folder = c.arrange(dir);
        const auto checked = check_speech_runtime_folder(folder);
        // Worked out after the arrange step because it needs the folder that step returned.
        const std::string expected = c.error(dir, folder);
        if (expected.empty()) {
            EXPECT_TRUE(checked.has_value()) << checked.error();
        } else {
            // Stops here if the folder was accepted, as there would be no error to read on the
            // next line.
            ASSERT_FALSE(checked.has_value());
            EXPECT_EQ(checked.error(), expected);
        }
    }
}

}  // namespace
}  // namespace wim_dax::tts
