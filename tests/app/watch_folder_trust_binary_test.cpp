// The folders the running program watches are the user's own: a token holder who names one that
// others may change, one in the system's folders, a relative path or what is no folder is
// refused through the patch route with the sentence saying why, and nothing is saved. A folder
// that does not exist yet is judged by the folder above it, for the folder settings that take one.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "local_api_fixture.h"
#include "refused_watch_folders.h"
#include "support/file_bytes.h"
#include "watched_folder.h"

namespace wim_dax::app {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

class WatchFolderTrust : public test::LocalApiBinary {
protected:
    fs::path folder(const std::string& name, fs::perms mode) {
        const auto path = home.home.root() / name;
        fs::create_directories(path);
        fs::permissions(path, mode);
        return path;
    }
    std::string settings_file() const {
        return test::read_file(home.data_dir() / "settings_store.json");
    }
    std::pair<int, Json> patch(const Json& updates) {
        const auto [status, body] = api.post("/v1/settings/patch", updates.dump());
        return {status, Json::parse(body, nullptr, false)};
    }
};

TEST_F(WatchFolderTrust, ThePatchRouteRefusesEachFolderWithItsSentenceAndSavesNothing) {
    ASSERT_NO_FATAL_FAILURE(start());
    const auto cases = test::refused_watch_folders(home.home.root());
    const std::string before = settings_file();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto [status, answer] = patch({{"watch_folders", test::text_watch_folder(c.path)}});
        EXPECT_EQ(status, 400) << answer.dump();
        EXPECT_EQ(answer.value("error", ""), c.error);
    }
    EXPECT_EQ(settings_file(), before) << "a refused folder leaves the settings file as it was";

    const fs::path own = folder("Recordings", fs::perms(0755));
    const auto [status, answer] = patch({{"watch_folders", test::text_watch_folder(own)}});
    ASSERT_EQ(status, 200) << answer.dump();
    EXPECT_EQ(Json::parse(settings_file())["settings"]["watch_folders"][0]["path"], own.string());
    // Kept as it is, a stored folder that turned open holds back no other change.
    fs::permissions(own, fs::perms(0777));
    EXPECT_EQ(patch({{"audio_feedback", false}}).first, 200);
    stop();
}

TEST_F(WatchFolderTrust, AFolderNotMadeYetIsJudgedByTheFolderAboveIt) {
    ASSERT_NO_FATAL_FAILURE(start());
    const fs::path open = folder("open", fs::perms(0777));
    const fs::path own = folder("own", fs::perms(0755));
    const struct {
        const char* key;
        const char* consequence;
    } settings[] = {
        {"external_model_storage_path", "Wim Dax does not read models from it"},
        {"tts_model_store_path", "Wim Dax does not install or read voices from it"},
    };  // the Markdown export folder must exist and be absolute before it is judged at all
    const std::string before = settings_file();
    for (const auto& setting : settings) {
        SCOPED_TRACE(setting.key);
        const fs::path inner = open / "not-yet" / "models";
        auto [status, body] = api.post(
            "/v1/settings/command", Json{{"key", setting.key}, {"value", inner.string()}}.dump());
        EXPECT_EQ(status, 400) << body;
        EXPECT_EQ(Json::parse(body, nullptr, false).value("error", ""),
                  "The folder " + inner.string() + " lies in " + open.string() +
                      ", which is writable by other users, so " + setting.consequence + ".");
        std::tie(status, body) = api.post("/v1/settings/command",
                                          Json{{"key", setting.key}, {"value", "models"}}.dump());
        EXPECT_EQ(status, 400) << body;
        EXPECT_EQ(Json::parse(body, nullptr, false).value("error", ""),
                  std::string("The folder models is not an absolute path, so ") +
                      setting.consequence + ".");
    }
    EXPECT_EQ(settings_file(), before);
    const auto [status, body] = api.post(
        "/v1/settings/command",
        Json{{"key", "tts_model_store_path"}, {"value", (own / "not-yet").string()}}.dump());
    EXPECT_EQ(status, 200) << "a folder to be made in the user's own is taken: " << body;
    stop();
}

}  // namespace
}  // namespace wim_dax::app
