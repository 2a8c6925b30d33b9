// The watch-folder page's commands in the real wim_dax binary: a folder that may not be watched
// is refused where the page adds it, turns it on again or lists it, with the sentence saying
// why, and the settings keep no such folder.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/refused_watch_folders.h"
#include "app/test_bridge/running_app_session.h"

namespace wim_dax::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kNotWatched = ", so Wim Dax does not watch it.";

using WatchFolderTrustCommands = test_bridge::RunningAppSession;

TEST_F(WatchFolderTrustCommands, RefuseAFolderThatMayNotBeWatched) {
    const fs::path own = home_.root() / "Recordings";
    fs::create_directories(own);
    fs::permissions(own, fs::perms(0755));
    const auto cases = test::refused_watch_folders(home_.root());
    start();
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const json answer =
            invoke(++id, "add_watch_folder",
                   {{"path", c.path}, {"outputFormat", "text"}, {"deleteAfter", false}});
        EXPECT_EQ(answer["status"], "error") << answer.dump();
        EXPECT_EQ(answer.value("error", ""), c.error);
    }
    EXPECT_EQ(invoke(++id, "list_watch_folders")["data"], json::array()) << "nothing was saved";

    // A folder added while it was the user's own, turned open since: turning it on again and
    // listing its files are refused with the same sentence.
    const json added =
        invoke(++id, "add_watch_folder",
               {{"path", own.string()}, {"outputFormat", "text"}, {"deleteAfter", false}});
    ASSERT_EQ(added["status"], "ok") << added.dump();
    const std::string folder_id = added["data"]["id"];
    ASSERT_EQ(
        invoke(++id, "set_watch_folder_enabled", {{"id", folder_id}, {"enabled", false}})["status"],
        "ok");
    fs::permissions(own, fs::perms(0777));
    const std::string refusal =
        "The folder " + own.string() + " is writable by other users" + kNotWatched;
    const json enabled =
        invoke(++id, "set_watch_folder_enabled", {{"id", folder_id}, {"enabled", true}});
    EXPECT_EQ(enabled.value("error", ""), refusal) << enabled.dump();
    const json listed = invoke(++id, "list_watch_folder_files", {{"id", folder_id}});
    EXPECT_EQ(listed.value("error", ""), refusal) << listed.dump();
    EXPECT_EQ(invoke(++id, "list_watch_folders")["data"][0]["enabled"], false);
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

}  // namespace
}  // namespace wim_dax::app
