// The folders the running program reads models from, installs voices in and writes the user's
// exports to are the user's: a token holder who names one that another user owns, or that others
// may write, is refused with the sentence saying which, and the settings file stays as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "local_api_fixture.h"
#include "support/file_bytes.h"

namespace wim_dax::app {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr uid_t kNobody = 65534;
constexpr gid_t kUsersGroup = 100;  // Debian's "users", shared by every user

struct FolderSetting {
    const char* key;
    const char* consequence;
};

constexpr FolderSetting kFolderSettings[] = {
    {"external_model_storage_path", "Wim Dax does not read models from it"},
    {"markdown_export_dir", "Wim Dax does not write exports to it"},
    {"tts_model_store_path", "Wim Dax does not install or read voices from it"},
};

struct ForeignFolder {
    const char* name;
    fs::perms mode;
    bool owned_by_nobody;
    const char* fault;
    bool shared_group = false;  // its group is one every user is in
};

const ForeignFolder kForeignFolders[] = {
    {"writable-by-all", fs::perms(0777), false, "is writable by other users"},
    {"writable-by-group", fs::perms(0775), false, "is writable by its group", true},
    {"owned-by-nobody", fs::perms(0755), true, "belongs to another user"},
};

class ForeignFolderRefused : public test::LocalApiBinary {
protected:
    fs::path folder(const std::string& name, fs::perms mode, bool owned_by_nobody,
                    bool shared_group = false) {
        const auto path = home.home.root() / name;
        fs::create_directories(path);
        fs::permissions(path, mode);
        if (owned_by_nobody) {
            EXPECT_EQ(::chown(path.c_str(), kNobody, kNobody), 0) << path;
        }
        if (shared_group) {
            EXPECT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), kUsersGroup), 0) << path;
        }
        return path;
    }
    std::string settings_file() const {
        return test::read_file(home.data_dir() / "settings_store.json");
    }
    std::pair<int, Json> command(const std::string& key, const Json& value) {
        const auto [status, body] =
            api.post("/v1/settings/command", Json{{"key", key}, {"value", value}}.dump());
        return {status, Json::parse(body, nullptr, false)};
    }
};

TEST_F(ForeignFolderRefused, AFolderOthersCanChangeIsRefusedWithItsSentenceAndNothingIsSaved) {
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string before = settings_file();
    for (const auto& foreign : kForeignFolders) {
        if (foreign.owned_by_nobody && ::geteuid() != 0) {
            continue;  // only the administrator gives a folder away
        }
        if (foreign.shared_group && ::geteuid() != 0) {
            continue;  // a group of the user's own may be all a user can give
        }
        const auto path =
            folder(foreign.name, foreign.mode, foreign.owned_by_nobody, foreign.shared_group);
        for (const auto& setting : kFolderSettings) {
            SCOPED_TRACE(std::string(setting.key) + " " + foreign.name);
            const auto [status, answer] = command(setting.key, path.string());
            EXPECT_EQ(status, 400) << answer.dump();
            EXPECT_EQ(answer["error"], "The folder " + path.string() + " " + foreign.fault +
                                           ", so " + setting.consequence + ".");
            const auto [patch_status, patch_body] =
                api.post("/v1/settings", Json{{setting.key, path.string()}}.dump());
            EXPECT_EQ(patch_status, 400) << patch_body;
        }
    }
    // A folder inside one that others may change is refused for that folder.
    const auto inner = folder("writable-by-all/models", fs::perms(0755), false);
    const auto [status, answer] = command("markdown_export_dir", inner.string());
    EXPECT_EQ(status, 400);
    EXPECT_EQ(answer["error"], "The folder " + inner.string() + " lies in " +
                                   (home.home.root() / "writable-by-all").string() +
                                   ", which is writable by other users, so Wim Dax does not "
                                   "write exports to it.");
    EXPECT_EQ(settings_file(), before) << "a refused folder leaves the settings file as it was";
    stop();
}

TEST_F(ForeignFolderRefused, TheUsersOwnFolderIsTakenAndTurnsTheStorageOn) {
    ASSERT_NO_FATAL_FAILURE(start());
    // Writable by the group as well, where the group is the user's own (root's, here): what a
    // umask of 002 makes on a system with a private group for each user.
    std::vector<fs::perms> modes = {fs::perms(0755), fs::perms(0700)};
    if (::geteuid() == 0)
        modes.insert(modes.begin(), fs::perms(0775));
    for (const auto mode : modes) {
        const auto path = folder("own-" + std::to_string(static_cast<int>(mode)), mode, false);
        for (const auto& setting : kFolderSettings) {
            SCOPED_TRACE(setting.key);
            const auto [status, answer] = command(setting.key, path.string());
            ASSERT_EQ(status, 200) << answer.dump();
            EXPECT_EQ(answer["settings"][setting.key], path.string());
        }
        const auto saved = Json::parse(settings_file())["settings"];
        EXPECT_EQ(saved["external_model_storage_path"], path.string());
        EXPECT_EQ(saved["external_model_storage_enabled"], true);
        EXPECT_EQ(saved["markdown_export_dir"], path.string());
    }
    // The stored folder turned foreign is kept, but turning the storage on again is refused.
    const auto own = home.home.root() / "own-448";
    fs::permissions(own, fs::perms(0777));
    ASSERT_EQ(command("external_model_storage_enabled", false).first, 200);
    const auto [status, answer] = command("external_model_storage_enabled", true);
    EXPECT_EQ(status, 400);
    EXPECT_EQ(answer["error"], "The folder " + own.string() +
                                   " is writable by other users, so Wim Dax does not read "
                                   "models from it.");
    const auto [export_status, export_answer] = command("markdown_export_enabled", true);
    EXPECT_EQ(export_status, 400) << export_answer.dump();
    const auto saved = Json::parse(settings_file())["settings"];
    EXPECT_EQ(saved["external_model_storage_path"], own.string());
    EXPECT_EQ(saved["external_model_storage_enabled"], false);
    EXPECT_EQ(saved["markdown_export_dir"], own.string());
    stop();
}

// The system's shared folders, which every user may write to (their sticky bit keeps only
// their entries apart), are no user's own: each folder setting refuses them.
using FolderTrust = ForeignFolderRefused;

TEST_F(FolderTrust, TheSharedTemporaryFoldersAreRefusedForEveryFolderSetting) {
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string before = settings_file();
    for (const char* shared : {"/tmp", "/var/tmp", "/dev/shm"}) {
        if (!fs::is_directory(shared)) {
            continue;
        }
        for (const auto& setting : kFolderSettings) {
            SCOPED_TRACE(std::string(setting.key) + " " + shared);
            const auto [status, answer] = command(setting.key, shared);
            EXPECT_EQ(status, 400) << answer.dump();
            EXPECT_EQ(answer["error"], std::string("The folder ") + shared +
                                           " is writable by other users, so " +
                                           setting.consequence + ".");
        }
    }
    EXPECT_EQ(settings_file(), before);
    stop();
}

}  // namespace
}  // namespace wim_dax::app
