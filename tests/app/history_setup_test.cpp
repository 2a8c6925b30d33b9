// The history and statistics commands in the set-up application: registered with the router
// and answered on the application's own history manager, through the windows' bridge.
#include <future>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/app_commands.h"
#include "app/asset_server_start.h"
#include "app/generated_context.h"
#include "app/setup.h"
#include "history/history_manager.h"
#include "models/external_storage_refresh.h"
#include "platform/keyboard/headless_shortcut_service.h"
#include "platform/sqlite/sqlite.h"
#include "support/temp_home.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
using Answer = nlohmann::ordered_json;

// Each name here is checked for registration, while only some are also called below. A command
// that is renamed or dropped fails with its own name in the message.
constexpr const char* kHistoryCommands[] = {
    "get_dictation_stats",
    "get_history_entries",
    "get_history_entries_page",
    "get_latest_history_entry",
    "toggle_history_entry_saved",
    "update_field_snapshot",
    "update_history_entry_transcription",
    "update_history_entry_display_title",
    "delete_history_entry",
    "get_audio_file_path",
    "reveal_history_recording_in_folder",
    "retry_history_markdown_export",
    "reveal_history_markdown_export",
    "analyze_history_entry_speakers",
    "update_history_entry_speaker_labels_visible",
    "update_history_entry_speaker_display_names",
    "update_history_limit",
    "update_history_auto_analyze_speakers_long_recordings_enabled",
    "update_history_auto_analyze_speakers_min_duration_ms",
    "update_recording_retention_period",
};

// Holds one application and a client for it. bridge_ has no handler until the test assigns one
// after setup_app, so page_call must not be used before that.
class HistoryCommandsSetup : public testing::Test {
protected:
    // Both services are in the application's state before the test runs setup_app. The shortcut
    // service is managed under its interface type, as the template argument says, so it is looked
    // up by that type and not by the headless class.
    HistoryCommandsSetup() {
        app_->manage(dispatcher_);
        app_->manage<platform::keyboard::GlobalShortcutService>(
            std::make_shared<platform::keyboard::HeadlessShortcutService>());
    }
    // The watcher is stopped before the state is emptied, so that the managed objects do not go
    // away under it.
    ~HistoryCommandsSetup() override {
        models::stop_external_model_storage_watcher();
        app_->state().clear();
    }

    // The page's answer to one call from the main window.
    Answer page_call(const std::string& command, nlohmann::json args) {
        // The bridge answers through a callback. The promise turns that into a plain return value,
        // whether the callback runs before or after the bridge call returns.
        std::promise<Answer> reply;
        auto answer = reply.get_future();
        // The page address is the origin held in the application's state plus a slash, so that
        // state must exist by the time of the call.
        bridge_({.window = "main",
                 .page_url = app_->try_state<AssetServerOrigin>()->value + "/",
                 .page_trusted = true,
                 .message = {{"cmd", command}, {"args", std::move(args)}}},
                [&reply](Answer a) { reply.set_value(std::move(a)); });
        EXPECT_EQ(answer.wait_for(30s), std::future_status::ready) << command;
        return answer.get();
    }

    // Declared first, so the temporary home is built before the application handle and destroyed
    // after it.
    test::TempHome home_;
    shell::AppHandle app_ = shell::App::create({.context = *generated_context()});
    std::shared_ptr<platform::CommandDispatcher> dispatcher_ = table_dispatcher();
    shell::BridgeHandler bridge_;
};

TEST_F(HistoryCommandsSetup, TheHistoryCommandsAnswerOnTheAppsOwnHistory) {
    ASSERT_TRUE(setup_app(app_, {}));
    // The bridge is made only once setup has succeeded.
    bridge_ = bridge_for(app_);
    for (const char* name : kHistoryCommands) {
        EXPECT_TRUE(dispatcher_->contains(name)) << name;
    }
    const auto history = app_->try_state<history::HistoryManager>();
    ASSERT_TRUE(history);
    // The entry is saved through the manager and not by a command, so the listing below shows that
    // the commands read this same manager.
    const auto id = history->save_entry({.transcription_text = "spoken to the app"});
    ASSERT_TRUE(id.has_value()) << id.error();

    const auto listed = page_call("get_history_entries", nlohmann::json::object());
    ASSERT_EQ(listed["status"], "ok") << listed;
    ASSERT_EQ(listed["data"].size(), 1u);
    EXPECT_EQ(listed["data"][0]["transcription_text"], "spoken to the app");
    // "spoken to the app" has four words, and it is the only entry.
    EXPECT_EQ(page_call("get_dictation_stats", nlohmann::json::object())["data"]["total_words"], 4);
    EXPECT_EQ(page_call("toggle_history_entry_saved", {{"id", *id}})["status"], "ok");
    // One toggle gives true, so the entry began as not saved.
    EXPECT_EQ(page_call("get_latest_history_entry", nlohmann::json::object())["data"]["saved"],
              true);

    // Headless, the shell's opener refuses and the command says so in its own words.
    const auto name = listed["data"][0]["file_name"].get<std::string>();
    // The argument is spelled fileName, while the entry's own field is file_name.
    const auto revealed = page_call("reveal_history_recording_in_folder", {{"fileName", name}});
    EXPECT_EQ(revealed["error"], "Failed to reveal recording: Cannot open " +
                                     (history->recordings_dir() / name).string() +
                                     ": the application runs without a desktop.");
    // The offset is refused while the arguments are decoded, since -1 does not fit an unsigned
    // integer.
    EXPECT_EQ(page_call("get_history_entries_page", {{"offset", -1}, {"limit", 1}})["error"],
              "invalid args `offset` for command `get_history_entries_page`: invalid value: "
              "integer `-1`, expected u64");
}

}  // namespace
}  // namespace wim_dax::app
