// The settings that name a program Wim Dax runs as the user, in the real binary: the local API
// refuses them on every route that changes settings, the window refuses a speech runtime folder
// another user owns, and such a folder named by the settings file is never run.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <httplib.h>

#include "app/settings_store_file.h"
#include "app/test_bridge/running_app_session.h"
#include "support/file_bytes.h"
#include "support/free_ports.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

// The tests of this fixture run as root, so files given to this id belong to another user.
constexpr uid_t kNobody = 65534;
// The answer of the command and write-rules routes; the patch route words its refusal differently.
constexpr const char* kApiRefusal =
    "The speech runtime folder holds a program that Wim Dax runs as you, so only you choose it, "
    "in the Wim Dax window; the local API cannot set it.";

// A speech runtime checkout whose Python leaves `marker` when it runs.
void write_runtime(const fs::path& root, const fs::path& marker) {
    fs::create_directories(root / "runtime");
    test::write_file(root / "runtime" / "app.py", "");
    fs::create_directories(root / "venv" / "bin");
    test::write_file(root / "venv" / "bin" / "python",
                     "#!/bin/sh\ntouch '" + marker.string() + "'\n");
    // Adds to the bits the file already has. One execute bit is enough for root, so the script
    // stays runnable for the test's user after give_away() changes its owner, and only the
    // program's own check keeps it from running.
    fs::permissions(root / "venv" / "bin" / "python", fs::perms::owner_exec, fs::perm_options::add);
}

// The iterator yields what lies below `root` but not `root` itself, which therefore gets its own
// call at the end. lchown changes a link rather than its target. A failed ASSERT leaves only this
// function, so the caller wraps it in ASSERT_NO_FATAL_FAILURE.
void give_away(const fs::path& root) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
    }
    ASSERT_EQ(::chown(root.c_str(), kNobody, kNobody), 0);
}

// Prepares another user's runtime folder before the program starts and keeps the port, token and
// paths that the settings file, the requests and the checks must agree on.
class ProgramSettingsRefused : public test_bridge::RunningAppSession {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "giving a folder to another user needs root";
        }
        // An address with no socket behind it, so the program does not reach the session bus of
        // the machine that runs the test.
        home_.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        // Another user's runtime in a folder everybody may write to, as a token holder leaves it.
        fs::create_directories(shared_);
        // Replaces the folder's mode with 1777, as on /tmp: everybody may add entries, but the
        // sticky bit keeps ordinary users from removing those of others.
        fs::permissions(shared_, fs::perms::all | fs::perms::sticky_bit);
        // The files come first, since give_away() changes the owner only of what is already there.
        write_runtime(foreign_, ran_);
        ASSERT_NO_FATAL_FAILURE(give_away(foreign_));
    }

    // Gives the HTTP status with the "error" text of a JSON object, which is empty if the object
    // has none. Any other body comes back whole, and a request without a reply gives -1, which no
    // HTTP status can equal.
    std::pair<int, std::string> api_post(const std::string& path, const json& body) {
        httplib::Client client("127.0.0.1", port_);
        client.set_read_timeout(60s);
        const auto reply =
            client.Post(path, {{"x-wim-dax-api-token", token_}}, body.dump(), "application/json");
        if (!reply) {
            return {-1, ""};
        }
        const auto answer = json::parse(reply->body, nullptr, false);
        return {reply->status, answer.is_object() ? answer.value("error", "") : reply->body};
    }

    // Reads the settings file from disk on each call, so it shows what was saved and not what the
    // program holds in memory. A value that is not a string, such as null, gives "".
    std::string stored_runtime_path() const {
        const auto stored = json::parse(
            test::read_file(home_.data_dir() / "com.tavrolin.wimdax" / "settings_store.json"));
        const auto& value = stored["settings"]["speech_runtime_path"];
        return value.is_string() ? value.get<std::string>() : "";
    }

    const std::uint16_t port_ = test::free_loopback_ports(1).front();
    const std::string token_ = std::string(64, 'p');
    // Members are initialized in the order they are declared, so shared_ must stay above foreign_,
    // which is built from it.
    const fs::path shared_ = home_.root() / "shared";
    const fs::path foreign_ = shared_ / "speech";
    // The test never makes this file itself, so if it exists the foreign Python ran.
    const fs::path ran_ = home_.root() / "ran";
};

// The stored path is the thread through the steps: it stays the foreign folder through the API's
// refusals and the read that passes it over, and changes only when the window chooses the user's
// own folder.
TEST_F(ProgramSettingsRefused, TheApiNamesNoRuntimeAndAnotherUsersFolderNeverRuns) {
    // The settings file names the foreign folder, as one the window never checked would.
    test::write_settings_store(home_.data_dir() / "com.tavrolin.wimdax", [&](json& s) {
        s["http_api_enabled"] = true;
        s["http_api_port"] = port_;
        s["http_api_token"] = token_;
        s["speech_runtime_path"] = foreign_.string();
    });
    ASSERT_NO_FATAL_FAILURE(start());
    // Waits for the listener, as a request sent earlier could find the port closed and come back
    // as -1.
    ASSERT_TRUE(app_->printed("http_api: listening on", 30s, 1)) << app_->output();
    // A folder the user does own, which the window accepts further down. The API's refusals
    // therefore concern the setting itself and not a bad folder.
    const fs::path own = home_.root() / "own-speech";
    write_runtime(own, home_.root() / "own-ran");

    // The setting sits inside the rule's overrides, so this route has to look below the top level
    // of the body to refuse it.
    json rule = {{"id", "r"},
                 {"name", "Notes"},
                 {"enabled", true},
                 {"priority", 0},
                 {"matchers", {{"bundle_ids", {"org.example.notes"}}}},
                 {"overrides", {{"speech_runtime_path", own.string()}}}};
    // The null value is here because clearing the path is a change too, and is refused like
    // setting one.
    const struct {
        const char* route;
        json body;
        std::string error;
    } refusals[] = {
        {"/v1/settings/command",
         {{"key", "speech_runtime_path"}, {"value", own.string()}},
         kApiRefusal},
        {"/v1/settings/command", {{"key", "speech_runtime_path"}, {"value", nullptr}}, kApiRefusal},
        {"/v1/settings/patch",
         {{"speech_runtime_path", own.string()}},
         "'speech_runtime_path' is not patchable through /v1/settings/patch. Use the Wim Dax "
         "window. The speech runtime folder holds a program that runs as the user, so only the "
         "user chooses it, in the window."},
        {"/v1/write-rules", rule, kApiRefusal},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.route + r.body.dump());
        EXPECT_EQ(api_post(r.route, r.body), std::pair(400, r.error));
    }
    // Neither the refused paths nor the refused null reached the file.
    EXPECT_EQ(stored_runtime_path(), foreign_.string());

    // The read that started the folder's Python passes the folder over instead.
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(120s);
    const auto read = client.Get("/v1/model-platform", {{"x-wim-dax-api-token", token_}});
    ASSERT_TRUE(read) << app_->output();
    // The request still succeeds: an unusable runtime folder is reported in the program's output
    // and does not fail the read.
    EXPECT_EQ(read->status, 200) << read->body;
    EXPECT_TRUE(app_->printed("The speech runtime folder '" + foreign_.string() +
                                  "' cannot be used: '" + foreign_.string() +
                                  "' belongs to another user, and Wim Dax would run the program "
                                  "in it as you.",
                              10s, 1))
        << app_->output();
    // Checked after the message above was printed, when the program has already decided about the
    // folder.
    EXPECT_FALSE(fs::exists(ran_)) << "the foreign runtime ran";

    // The window takes the user's own folder and refuses the other user's.
    const auto foreign = invoke(1, "change_speech_runtime_path_setting", {{"path", foreign_}});
    EXPECT_EQ(foreign["status"], "error") << foreign.dump();
    EXPECT_EQ(foreign["error"], "The speech runtime folder '" + foreign_.string() +
                                    "' cannot be used: '" + foreign_.string() +
                                    "' belongs to another user, and Wim Dax would run the "
                                    "program in it as you.");
    const auto chosen = invoke(2, "change_speech_runtime_path_setting", {{"path", own}});
    EXPECT_EQ(chosen["status"], "ok") << chosen.dump();
    // The foreign path would still be stored here if the window's choice had not been saved.
    EXPECT_EQ(stored_runtime_path(), own.string());
    // Looks again, now that the window has been asked to take the foreign folder as well.
    EXPECT_FALSE(fs::exists(ran_));
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

// The refinement page's choice of a provider the settings do not hold says what is missing.
using RefineSelectionBinary = test_bridge::RunningAppSession;

// Starts without writing any settings of its own, so "nowhere" is a provider that nothing here has
// added. The answer must quote that id, which tells the user which choice failed.
TEST_F(RefineSelectionBinary, AProviderThatTheSettingsDoNotHoldIsRefusedSayingSo) {
    ASSERT_NO_FATAL_FAILURE(start());
    const json refused =
        invoke(1, "set_refine_model_selection", {{"providerId", "nowhere"}, {"modelId", "m"}});
    EXPECT_EQ(refused["error"],
              "Provider 'nowhere' is not among the refinement providers in the settings.")
        << refused.dump();
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

}  // namespace
}  // namespace wim_dax::app
