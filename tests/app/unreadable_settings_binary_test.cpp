// The wim_dax binary started on a settings file or history database that cannot be read: it says
// why and ends, and what stood there is left exactly as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "settings_store_file.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/file_bytes.h"
#include "support/free_ports.h"
#include "support/temp_home.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// One value serves both ends of the API check: it is stored as http_api_token and sent in the
// x-wim-dax-api-token header, so the two must stay equal.
const std::string kToken(64, 't');

// What a test puts in place of a file, and how it shows afterwards that it is untouched.
struct Fixture {
    // Shown through SCOPED_TRACE, so a failure in the loop says which case it came from.
    const char* name;
    // Runs with the parent folder in place and nothing at the path itself.
    std::function<void(const fs::path&)> make;
    const char* reason;  // the clause the refusal names
};

// The limit of 42 is a marker: a test that reads it back afterwards knows the settings were not
// replaced by others.
void write_own_settings(const fs::path& path) {
    test::write_settings_store(path.parent_path(), [](nlohmann::json& s) {
        s["history_limit"] = 42;
        s["http_api_enabled"] = true;
    });
    if (path.filename() != "settings_store.json") {
        fs::rename(path.parent_path() / "settings_store.json", path);
    }
}

// Everything at the path as lstat sees it, with the bytes of a regular file.
std::string standing_at(const fs::path& path) {
    // A link is described as itself and not as its target, which stat would report; a link swapped
    // for a plain file therefore shows as a change.
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) != 0) {
        return "nothing";
    }
    // The inode number catches a file that was replaced by renaming another over it, even when the
    // bytes are the same.
    std::string shown = std::to_string(facts.st_mode) + " " + std::to_string(facts.st_ino);
    if (S_ISLNK(facts.st_mode)) {
        shown += " -> " + fs::read_symlink(path).string();
    }
    // A file of mode 000 is opened up for the read and then gets its old permission bits back from
    // `facts`, taken before the change. Call this only while the app is not running, or the app
    // could meet the file in its readable moment. A FIFO is never opened here, since reading one
    // without a writer would block.
    if (S_ISREG(facts.st_mode)) {
        ::chmod(path.c_str(), 0600);
        shown += " " + test::read_file(path);
        ::chmod(path.c_str(), facts.st_mode & 07777);
    }
    // For a folder the number of entries stands in for its content, so an empty one ends in
    // "entries 0" and a file put into it shows.
    if (S_ISDIR(facts.st_mode)) {
        shown += " entries " + std::to_string(std::distance(fs::directory_iterator(path), {}));
    }
    return shown;
}

// The names beside `path` that begin with its own: its copies and temporary files.
std::vector<std::string> names_like(const fs::path& path) {
    // The file itself is in the list along with names such as "history.db-wal", so a new sidecar
    // file makes the list longer.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path.parent_path())) {
        if (const auto name = entry.path().filename().string();
            name.starts_with(path.filename().string())) {
            names.push_back(name);
        }
    }
    // A directory is iterated in no fixed order; without sorting, two listings of the same names
    // could compare unequal.
    std::ranges::sort(names);
    return names;
}

// Each test puts something at a path in the data folder, starts the real binary on it and compares
// descriptions of that path taken before the start and after the end. Both must be taken with the
// program stopped.
class UnreadableSettings : public testing::Test {
protected:
    UnreadableSettings() { home_.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"); }

    fs::path data_dir() const { return home_.data_dir() / "com.tavrolin.wimdax"; }
    fs::path settings_file() const { return data_dir() / "settings_store.json"; }

    // Started headless; as root without the rights that read every file whatever its mode.
    std::unique_ptr<test::BackgroundProcess> start() const {
        // Root's new process gets its capabilities from the inheritable and the bounding set
        // together, so the two rights are dropped from both. setpriv then replaces itself with the
        // binary, which means that signals and the exit code are the app's own.
        std::vector<std::string> args;
        if (::geteuid() == 0) {
            args = {"/usr/bin/setpriv", "--inh-caps=-dac_override,-dac_read_search",
                    "--bounding-set=-dac_override,-dac_read_search", "--"};
        }
        args.push_back(WIM_DAX_BINARY);
        return std::make_unique<test::BackgroundProcess>(args);
    }

    // The app names the reason within 5 s and ends without having touched `place`.
    void expect_refused_and_untouched(const fs::path& place, const std::string& sentence) {
        // Taken before the start, so that whatever the app does from its first moment counts as a
        // change.
        const std::string before = standing_at(place);
        const auto names_before = names_like(place);
        auto app = start();
        EXPECT_TRUE(app->wait_for_output(sentence, 5s)) << app->output();
        const auto ended = app->wait(5s);
        // An assertion and not an expectation, because the next line reads the exit code, which is
        // there only if the process ended.
        ASSERT_TRUE(ended) << "the app goes on running on other settings";
        EXPECT_NE(*ended, 0);
        // Compared after the process has ended, so a write made on the way out is caught too.
        EXPECT_EQ(standing_at(place), before);
        EXPECT_EQ(names_like(place), names_before) << "nothing written beside it";
    }

    test::TempHome home_;
};

TEST_F(UnreadableSettings, AFileThatCannotBeReadIsNamedAndLeftAsItIs) {
    if (::geteuid() == 0 && !fs::exists("/usr/bin/setpriv")) {
        GTEST_SKIP() << "root reads a file of mode 000 unless setpriv drops that right";
    }
    const Fixture fixtures[] = {
        {"mode 000",
         [](const fs::path& p) {
             write_own_settings(p);
             fs::permissions(p, fs::perms::none);
         },
         "Permission denied"},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); },
         "it is a folder, not a file"},
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "it is not a regular file"},
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         "it is not a regular file"},
    };
    for (const auto& fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        // Clears what the previous case left, as mkfifo and create_symlink fail on a name that is
        // taken. Removing a link leaves its target alone.
        fs::remove_all(data_dir());
        fs::create_directories(data_dir());
        fixture.make(settings_file());
        expect_refused_and_untouched(settings_file(),
                                     "The settings file '" + settings_file().string() +
                                         "' cannot be read: " + fixture.reason +
                                         ". Wim Dax leaves it as it is and does not start");
    }
}

TEST_F(UnreadableSettings, AHistoryDatabaseThatIsAFifoIsNamedAndLeftAsItIs) {
    // Good settings come first, so that the database is the only thing the app can refuse.
    write_own_settings(settings_file());
    const fs::path database = data_dir() / "history.db";
    ASSERT_EQ(::mkfifo(database.c_str(), 0600), 0);
    expect_refused_and_untouched(database, "The history database \"" + database.string() +
                                               "\" is not a regular file, so it is left as it is");
    // Refusing the database must not have cost the settings file its own value either.
    EXPECT_EQ(nlohmann::json::parse(test::read_file(settings_file()))["settings"]["history_limit"],
              42);
}

// A file grown past what is read by another program's members starts on the settings it holds,
// names what was set aside, and is never written: a change is refused, not saved smaller.
TEST_F(UnreadableSettings, ASettingsFileBeyondTheBoundStartsOnItsSettingsAndIsNeverWritten) {
    const auto port = test::free_loopback_ports(1).front();
    write_own_settings(settings_file());
    auto stored = nlohmann::json::parse(test::read_file(settings_file()));
    stored["settings"]["http_api_port"] = port;
    stored["settings"]["http_api_token"] = kToken;
    stored["window_state"] = {{"x", 10}};
    // 17 MiB is 17,825,792 bytes, above the 16 MiB (16,777,216) named in the message. The two
    // foreign members dump to 8 and 17,825,794 bytes, quotes included, so the message has to count
    // 17,825,802.
    stored["zz_other_program"] = std::string(std::size_t{17} << 20, 'z');
    // The unnamed stream closes at the end of this statement, so the whole file is on disk before
    // it is described below.
    std::ofstream(settings_file()) << stored.dump();
    const std::string before = standing_at(settings_file());
    const auto names_before = names_like(settings_file());

    auto app = start();
    ASSERT_TRUE(app->wait_for_output(test::kAppStartedLine, 20s)) << app->output();
    // The port stands only in this file, so listening on it proves that the settings were taken
    // from there and not from defaults.
    EXPECT_TRUE(app->wait_for_output("listening on 127.0.0.1:" + std::to_string(port), 20s))
        << "the settings of the file are used";
    EXPECT_NE(app->output().find(
                  "the file '" + settings_file().string() +
                  "' is larger than the 16 MiB read, so it is left as it is and nothing is saved "
                  "to it; 2 of its members (" +
                  std::to_string(stored["window_state"].dump().size() +
                                 stored["zz_other_program"].dump().size()) +
                  " bytes) were set aside: \"window_state\", \"zz_other_program\""),
              std::string::npos)
        << app->output().substr(0, 4000);
    httplib::Client api("127.0.0.1", port);
    const auto changed = api.Post("/v1/settings", {{"x-wim-dax-api-token", kToken}},
                                  nlohmann::json{{"history_limit", 7}}.dump(), "application/json");
    ASSERT_TRUE(changed);
    EXPECT_NE(changed->body.find("nothing is saved to it"), std::string::npos) << changed->body;
    EXPECT_NE(changed->body.find("The change is in effect until Wim Dax quits."), std::string::npos)
        << "no later save is promised: " << changed->body;
    app->send_signal(SIGTERM);
    EXPECT_EQ(app->wait(test::kQuitWait), 0);
    // By now the app has also quit, so a save at shutdown would show here as well as one caused by
    // the request.
    EXPECT_EQ(standing_at(settings_file()), before);
    EXPECT_EQ(names_like(settings_file()), names_before) << "nothing written beside it";
}

TEST_F(UnreadableSettings, AHistoryDatabaseThatCannotBeOpenedIsRefusedWithItsCause) {
    if (::geteuid() == 0 && !fs::exists("/usr/bin/setpriv")) {
        GTEST_SKIP() << "root opens a file of mode 000 unless setpriv drops that right";
    }
    write_own_settings(settings_file());
    const fs::path database = data_dir() / "history.db";
    // An empty file is a valid empty SQLite database, which leaves the permissions as the only
    // cause of the refusal.
    std::ofstream(database) << "";
    fs::permissions(database, fs::perms::none);
    expect_refused_and_untouched(database, "Failed to open the history database \"" +
                                               database.string() +
                                               "\": unable to open database file (Permission "
                                               "denied)");
}

}  // namespace
}  // namespace wim_dax::app
