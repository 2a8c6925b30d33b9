// The settings of the running program, acknowledged only once they are on disk: a kill -9 right
// after the last answer loses nothing, a stored field of the wrong kind costs only that field,
// and a full data folder answers with its reason, reaches the pages and is saved once there is
// room again.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "app/settings_store_file.h"
#include "app/test_bridge/running_app_session.h"
#include "settings/settings_types.h"
#include "support/eventually.h"
#include "support/file_bytes.h"
#include "support/free_ports.h"

namespace wim_dax::app::test_bridge {
namespace {

using namespace std::chrono_literals;

// The token an older settings store held; the program moves it into its secret store.
const std::string kToken(64, 'd');

// Works with the settings from three sides: the store file on disk, the HTTP API and the test
// bridge. A test writes the store first and then starts the program, which takes the API's port
// and token from it.
class SettingsDurability : public RunningAppSession {
protected:
    std::filesystem::path data_dir() const { return home_.data_dir() / "com.tavrolin.wimdax"; }
    std::filesystem::path store_path() const { return data_dir() / "settings_store.json"; }

    // The local API on a port of its own, with `change` laid over the default record.
    void write_store(const std::function<void(json&)>& change = {}) {
        test::write_settings_store(data_dir(), [&](json& s) {
            s["http_api_enabled"] = true;
            s["http_api_port"] = port_;
            s["http_api_token"] = kToken;
            // An empty std::function throws when called, hence the check. The change comes last,
            // so it can also override the API fields set above.
            if (change) {
                change(s);
            }
        });
    }

    // An ASSERT in here leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop the test as well.
    void start_with_api() {
        ASSERT_NO_FATAL_FAILURE(start());
        // An answering bridge does not mean that the API accepts connections yet, so the log line
        // is awaited before the first request.
        ASSERT_TRUE(app_->printed("http_api: listening on", 20s, 1)) << app_->output();
        api_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
        api_->set_read_timeout(30s);
    }

    // A request without any reply gives status -1 and an empty body, which fails a comparison with
    // 200 or 500 like any wrong status.
    std::pair<int, std::string> patch(const json& updates) {
        const auto reply = api_->Post("/v1/settings/patch", {{"x-wim-dax-api-token", kToken}},
                                      updates.dump(), "application/json");
        return reply ? std::pair{reply->status, reply->body} : std::pair{-1, std::string()};
    }
    json read_settings() {
        const auto reply = api_->Get("/v1/settings", {{"x-wim-dax-api-token", kToken}});
        return reply && reply->status == 200 ? json::parse(reply->body) : json();
    }

    // Reads the file directly, so it tells what is on disk even after the program is gone, while
    // read_settings() tells what the running program holds.
    json stored() const {
        return json::parse(test::read_file(store_path()), nullptr, false).value("settings", json());
    }

    // Picked when the fixture is constructed, so the store and the client agree on the port.
    std::uint16_t port_ = test::free_loopback_ports(1).front();
    std::unique_ptr<httplib::Client> api_;
};

TEST_F(SettingsDurability, EveryAcknowledgedPatchIsOnDiskWhenTheProgramIsKilled) {
    write_store();
    ASSERT_NO_FATAL_FAILURE(start_with_api());
    int acknowledged = 0;
    // Sixty patches, each with a value of its own, so a lost write shows up as an older number.
    for (int value = 8041; value <= 8100; ++value) {
        const auto [status, body] = patch({{"paste_delay_ms", value}});
        ASSERT_EQ(status, 200) << body;
        acknowledged = value;
        // There is no pause after the last patch: a save put off until after the answer would get
        // no time to finish before the kill.
        if (value < 8100) {
            std::this_thread::sleep_for(20ms);
        }
    }
    // SIGKILL cannot be caught, so nothing can be saved on the way out.
    app_->send_signal(SIGKILL);
    ASSERT_TRUE(app_->wait(10s));
    EXPECT_EQ(stored()["paste_delay_ms"], acknowledged);

    // A second run in the same home shows that the file is also read back, not just written.
    ASSERT_NO_FATAL_FAILURE(start());
    const auto settings = invoke(1, "get_app_settings");
    EXPECT_EQ(settings["data"]["paste_delay_ms"], acknowledged) << settings.dump().substr(0, 300);
}

TEST_F(SettingsDurability, AStoredFieldOfTheWrongKindIsNamedAndEveryOtherFieldKept) {
    write_store([](json& s) {
        // An array where a number belongs. The other two changes differ from what is being broken
        // and must survive.
        s["paste_delay_ms"] = {1, 2};
        s["onboarding_completed"] = true;
        s["bindings"]["transcribe"]["current_binding"] = "ctrl+alt+shift+d";
    });
    ASSERT_NO_FATAL_FAILURE(start_with_api());  // on the stored port

    const auto settings = read_settings();
    // The unreadable field falls back to its default, 60, while the fields around it keep their
    // stored values.
    EXPECT_EQ(settings["paste_delay_ms"], 60);
    EXPECT_EQ(settings["bindings"]["transcribe"]["current_binding"], "ctrl+alt+shift+d");
    EXPECT_EQ(settings["http_api_port"], port_);
    EXPECT_EQ(settings["onboarding_completed"], true);
    const auto notices = invoke(2, "get_settings_notices");
    EXPECT_EQ(notices["data"],
              json::array({"The stored value of paste_delay_ms could not be read; its default is "
                           "used."}))
        << notices.dump();
    // Each comparison adds 0 or 1 to the count.
    std::size_t copies = 0;
    for (const auto& entry : std::filesystem::directory_iterator(data_dir())) {
        copies += entry.path().filename().string().starts_with("settings_store.json.unreadable-");
    }
    EXPECT_EQ(copies, 1u) << "the file as it was read is kept aside";
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

// A small tmpfs as the data folder; skipped where this test may not mount one.
class FullDataFolder : public SettingsDurability {
protected:
    // The mount has to come before write_store(), since a store written earlier would be hidden
    // beneath the new file system.
    void SetUp() override {
        std::filesystem::create_directories(data_dir());
        if (::mount("tmpfs", data_dir().c_str(), "tmpfs", 0, "size=8m,mode=0700") != 0) {
            GTEST_SKIP() << "a tmpfs cannot be mounted here: " << std::strerror(errno);
        }
        // Set only once the mount has worked, because TearDown() runs after a skipped SetUp() too.
        mounted_ = true;
    }
    // The client and the program go first, as they may still use the folder. MNT_DETACH then takes
    // the mount away even if a file in it is open.
    void TearDown() override {
        client_.reset();
        app_.reset();
        if (mounted_) {
            ::umount2(data_dir().c_str(), MNT_DETACH);
        }
    }

    // Takes every byte left, so that the next write of the folder fails.
    void fill() const {
        const int fd =
            ::open((data_dir() / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(1 << 16, '\0');
        // Blocks of 65536 bytes fill most of the space quickly; the single bytes after them use up
        // what is too small for a block.
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        while (::write(fd, block.data(), 1) > 0) {
        }
        ::close(fd);
    }

    bool mounted_ = false;
};

TEST_F(FullDataFolder, APatchAnswersWhyThePagesHearItAndTheChangeIsSavedOnceThereIsRoom) {
    write_store();
    ASSERT_NO_FATAL_FAILURE(start_with_api());
    // Kept to show later that the failed save left the old file whole.
    const auto before = stored()["paste_delay_ms"];
    ASSERT_NO_FATAL_FAILURE(fill());

    const auto [status, body] = patch({{"paste_delay_ms", 4321}});
    EXPECT_EQ(status, 500) << body;
    const std::string why = json::parse(body, nullptr, false).value("error", "");
    EXPECT_TRUE(why.starts_with("The settings could not be saved: Failed to write '")) << body;
    EXPECT_NE(why.find("No space left on device"), std::string::npos) << body;
    // The patch answers 500 and still applies in memory; only the save has failed.
    EXPECT_EQ(read_settings()["paste_delay_ms"], 4321) << "the change is in effect";
    EXPECT_EQ(next_event("settings-notices-changed", 10s), json::array({why}));
    // A second change, made through the bridge this time, fails for the same reason.
    const auto command = invoke(3, "change_append_trailing_space_setting", {{"enabled", true}});
    EXPECT_EQ(command["status"], "error") << command.dump();
    EXPECT_TRUE(command.value("error", "").starts_with("The settings could not be saved: "))
        << command.dump();
    // Two failed saves leave one notice, not one for each attempt.
    EXPECT_EQ(invoke(4, "get_settings_notices")["data"].size(), 1u);
    EXPECT_EQ(stored()["paste_delay_ms"], before) << "the file still holds what it held";

    std::filesystem::remove(data_dir() / "filler");
    // next_event() takes the first event of this name, so the next one to arrive has to be the
    // empty list. The test sends no further change; removing the filler is all that happens.
    EXPECT_EQ(next_event("settings-notices-changed", 30s), json::array())
        << "the save is tried again by itself";
    // Both changes reach the disk, although each was answered with an error.
    EXPECT_EQ(stored()["paste_delay_ms"], 4321);
    EXPECT_EQ(stored()["append_trailing_space"], true);
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

}  // namespace
}  // namespace wim_dax::app::test_bridge
