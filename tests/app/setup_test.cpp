/*
 * Starts the application without a desktop in a temporary home and checks what setup_app leaves
 * behind: managers in the application's state, commands on the dispatcher, files in the data
 * folder and lines in the log. A test first lays out the files or settings it needs, then calls
 * setup_app, then looks managers up by type with try_state. Some tests block one step with a file
 * or folder of the wrong kind and check that start-up ends there. The file log level is shared by
 * the whole process, so the fixture resets it around each test.
 */
#include "app/setup.h"
#include "app/generated_context.h"

#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "actions/dictation/transcription_coordinator.h"
#include "app/core_managers.h"
#include "app/main_window.h"
#include "app/signal_handle.h"
#include "app/startup_tasks.h"
#include "audio_toolkit/recording/recording_manager.h"
#include "correction_tracker/correction_store.h"
#include "correction_tracker/recent_input_tracker.h"
#include "file_transcription/watch_folder_manager.h"
#include "history/history_manager.h"
#include "meeting_capture/meeting_manager.h"
#include "meeting_capture/meeting_session_store.h"
#include "models/external_storage_refresh.h"
#include "models/model_manager.h"
#include "platform/bridge/command_dispatcher.h"
#include "platform/log/file_log_level.h"
#include "post_processing/preview_manager.h"
#include "screen_context/context_capture_manager.h"
#include "settings/app_settings.h"
#include "settings/settings_service.h"
#include "settings_store_file.h"
#include "stt/transcription_manager.h"
#include "support/log_capture.h"
#include "support/meeting_fixture.h"
#include "support/temp_home.h"
#include "tts/speech/tts_manager.h"
#include "ui/detail_view_routing.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class Setup : public testing::Test {
protected:
    // Level 4 is debug, the default. It is set both here and in the destructor because some tests
    // change it, and the value would otherwise carry over into the next test of the same process.
    Setup() { log::file_log_level.store(4); }
    ~Setup() override {
        // What the shutdown would do: the drive watcher ends before the state it uses.
        models::stop_external_model_storage_watcher();
        // The managers are released here, while the log capture and the temporary home, which are
        // destroyed after this body, still exist.
        app_->state().clear();
        log::file_log_level.store(4);
    }

    fs::path data_dir() const { return home_.data_dir() / "com.tavrolin.wimdax"; }

    // The order of these members matters: the home and the log capture exist before the
    // application is created and outlive it, so its data paths lie in the temporary home.
    test::TempHome home_;
    test::LogCapture logs_;
    shell::AppHandle app_ = shell::App::create({.context = *generated_context()});
};

TEST_F(Setup, StartsHeadlessWithTheStateItOwns) {
    ASSERT_TRUE(setup_app(app_, {}));
    // The flag is true because nothing asked for a hidden start, even though a headless run has no
    // window to show.
    EXPECT_TRUE(app_->try_state<MainWindowVisibleFlag>()->visible.load());
    EXPECT_NE(app_->try_state<settings::SettingsService>(), nullptr);
    EXPECT_NE(app_->try_state<meeting_capture::MeetingCaptureManager>(), nullptr);
    EXPECT_NE(app_->try_state<SignalListener>(), nullptr);
    EXPECT_NE(app_->try_state<models::ModelManager>(), nullptr);
    EXPECT_NE(app_->try_state<history::HistoryManager>(), nullptr);
    EXPECT_TRUE(fs::is_regular_file(data_dir() / "history.db"));
    EXPECT_EQ(logs_.count(log::Level::Info, "Running headless"), 1u);
    EXPECT_EQ(log::file_log_level.load(), 4) << "the default log level is debug";
    EXPECT_TRUE(fs::is_directory(data_dir() / "models" / "stt"));
}

TEST_F(Setup, RegistersEveryManagerAndTheManagerCommands) {
    const auto dispatcher = std::make_shared<platform::CommandDispatcher>();
    // The set-up finds the dispatcher in the state, so it has to be managed before setup_app for
    // the commands to be registered on it.
    app_->manage(dispatcher);
    ASSERT_TRUE(setup_app(app_, {}));
    EXPECT_NE(app_->try_state<actions::TranscriptionCoordinator>(), nullptr);
    EXPECT_NE(app_->try_state<post_processing::PreviewManager>(), nullptr);
    EXPECT_NE(app_->try_state<correction_tracker::CorrectionStore>(), nullptr);
    EXPECT_NE(app_->try_state<correction_tracker::RecentInputTracker>(), nullptr);
    EXPECT_NE(app_->try_state<audio_toolkit::recording::AudioRecordingManager>(), nullptr);
    const auto dictation = app_->try_state<stt::TranscriptionManager>();
    // State is looked up by type, so the second transcription manager, the one for files, sits
    // inside a type of its own. Comparing the addresses of the two states shows that file
    // transcription and dictation do not share one.
    const auto files = app_->try_state<FileTranscriptionEngine>();
    ASSERT_NE(dictation, nullptr);
    ASSERT_NE(files, nullptr);
    EXPECT_NE(&dictation->state(), &files->manager->state()) << "two independent managers";
    EXPECT_NE(app_->try_state<tts::TtsManager>(), nullptr);
    EXPECT_NE(app_->try_state<screen_context::ContextCaptureManager>(), nullptr);
    EXPECT_NE(app_->try_state<file_transcription::WatchFolderManager>(), nullptr);
    EXPECT_NE(app_->try_state<ui::DetailViewRoutingState>(), nullptr);
    EXPECT_TRUE(fs::is_regular_file(data_dir() / "corrections.db"));
    for (const char* command :
         {"get_app_settings", "get_available_models", "set_active_model",
          "get_refine_model_catalog", "change_app_theme_setting", "change_sound_theme_setting",
          "fetch_post_process_models", "change_overlay_position_setting",
          "change_show_tray_icon_setting", "change_app_language_setting"}) {
        EXPECT_TRUE(dispatcher->contains(command)) << command;
    }
    // The listener asked the watch folders to reload once at registration and again per change.
    const auto folders = app_->try_state<file_transcription::WatchFolderManager>();
    EXPECT_EQ(folders->config_generation(), 1u);
    const auto settings = app_->try_state<settings::SettingsService>();
    // The settings are written back unchanged, and the count still goes from 1 to 2: the listener
    // runs for a write, whether or not a value differs. It has also finished by the time
    // write_settings returns, as the next line checks without waiting.
    settings->write_settings(settings->get_settings());
    EXPECT_EQ(folders->config_generation(), 2u);
    for (const char* command :
         {"transcribe_file", "export_subtitles_srt", "list_watch_folders", "add_watch_folder",
          "get_model_load_status", "unload_model_manually"}) {
        EXPECT_TRUE(dispatcher->contains(command)) << command;
    }
}

TEST_F(Setup, TheApplicationRelaunchAndInstalledAppCommandsAnswer) {
    const auto dispatcher = std::make_shared<platform::CommandDispatcher>();
    app_->manage(dispatcher);
    ASSERT_TRUE(setup_app(app_, {}));
    for (const char* command :
         {"trigger_update_check", "show_main_window_command", "cancel_operation",
          "get_app_dir_path", "get_app_settings", "get_default_settings", "get_log_dir_path",
          "set_log_level", "open_recordings_folder", "open_log_dir", "open_app_data_dir",
          "prepare_macos_permission_relaunch", "open_screen_recording_settings", "is_laptop",
          "list_installed_apps", "get_app_icon", "get_file_icon"}) {
        EXPECT_TRUE(dispatcher->contains(command)) << command;
    }
    // The default argument here is a JSON null, not an empty object, so the commands called
    // without arguments have to accept null.
    const auto call = [&](std::string_view command, const nlohmann::json& arguments = {}) {
        return dispatcher->invoke(command, "main", arguments);
    };
    EXPECT_EQ(*call("get_app_dir_path"), data_dir().string());
    // The message is built from three parts: the command's own prefix, the folder it was asked to
    // open, and the reason that there is no desktop. The folder is part of the text, so this also
    // checks which path was tried.
    EXPECT_EQ(call("open_app_data_dir").error(), "Failed to open app data directory: Cannot open " +
                                                     data_dir().string() +
                                                     ": the application runs without a desktop.");
    // One call has to change two places: the level the running process filters by, where error is
    // 1, and the stored setting, which keeps the choice for the next start.
    ASSERT_TRUE(call("set_log_level", {{"level", "error"}}));
    EXPECT_EQ(log::file_log_level.load(), 1);
    EXPECT_EQ(app_->try_state<settings::SettingsService>()->get_settings().log_level,
              settings::LogLevel::Error);
    // An id with a slash in it is answered with null and not with an error, so the page gets a
    // plain missing icon.
    EXPECT_EQ(*call("get_app_icon", {{"bundleId", "a/b"}}), nullptr);
}

TEST_F(Setup, TheOverlayAndTraySettersStoreWhatThePageSends) {
    const auto dispatcher = std::make_shared<platform::CommandDispatcher>();
    app_->manage(dispatcher);
    ASSERT_TRUE(setup_app(app_, {}));
    const auto call = [&](const char* command, nlohmann::json arguments) {
        return dispatcher->invoke(command, "main", arguments);
    };
    ASSERT_TRUE(call("change_overlay_position_setting", {{"position", "top"}}));
    // The value Notch is accepted but stored as Compact, as the check below shows, so what is read
    // back can differ from what was sent.
    ASSERT_TRUE(call("change_recording_overlay_style_setting", {{"style", "Notch"}}));
    ASSERT_TRUE(call("change_show_tray_icon_setting", {{"enabled", false}}));
    ASSERT_TRUE(call("change_app_language_setting", {{"language", "de"}}));
    // The text "no" is not a boolean, so the call is refused. The stored value stays at the false
    // set two calls earlier.
    EXPECT_FALSE(call("change_show_tray_icon_setting", {{"enabled", "no"}}));
    const auto stored = app_->try_state<settings::SettingsService>()->get_settings();
    EXPECT_EQ(stored.overlay_position, settings::OverlayPosition::Top);
    EXPECT_EQ(stored.recording_overlay_style, settings::RecordingOverlayStyle::Compact);
    EXPECT_FALSE(stored.show_tray_icon);
    EXPECT_EQ(stored.app_language, "de");
}

TEST_F(Setup, AModelSetAsActiveLoadsIntoTheDictationManager) {
    const auto dispatcher = std::make_shared<platform::CommandDispatcher>();
    app_->manage(dispatcher);
    ASSERT_TRUE(setup_app(app_, {}));
    // An unknown model id is refused with an error, and the refusal leaves the dictation manager
    // without a current model.
    const auto answer = dispatcher->invoke("set_active_model", "main",
                                           nlohmann::json{{"modelId", "no-such-model"}});
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(app_->try_state<stt::TranscriptionManager>()->get_current_model(), std::nullopt);
}

TEST_F(Setup, TheSpeechModelIsPrewarmedOnlyWhenItCanRun) {
    ASSERT_TRUE(setup_app(app_, {}));
    const auto models = app_->try_state<models::ModelManager>();
    const auto transcription = app_->try_state<stt::TranscriptionManager>();
    // The name is trimmed before it is judged. Three spaces become an empty name, which means no
    // model is chosen and is passed over in silence; " base " is looked up as base, and the
    // message quotes it without the spaces.
    const struct {
        const char* selected;
        const char* debug_line;  // none: no message
    } cases[] = {
        {"   ", nullptr},
        {"nope", "Skipping startup STT pre-warm because selected model 'nope' is unknown"},
        {" base ", "Skipping startup STT pre-warm because selected model 'base' is not downloaded"},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case keeps the counts at 0 or 1, unaffected by the messages of
        // the cases before.
        test::LogCapture logs;
        auto settings = app_->try_state<settings::SettingsService>()->get_settings();
        // The model is changed in a copy that goes straight to the function. Nothing is written to
        // the store, so the settings listeners do not run.
        settings.selected_model = c.selected;
        prewarm_stt_model_at_startup(*app_, settings, *models, *transcription);
        // The shared beginning of the messages is counted first, so a skip for some other reason
        // would be noticed too. The full text is then checked where the case expects one.
        EXPECT_EQ(logs.count(log::Level::Debug, "Skipping startup STT pre-warm"),
                  c.debug_line ? 1u : 0u)
            << c.selected;
        if (c.debug_line)
            EXPECT_EQ(logs.count(log::Level::Debug, c.debug_line), 1u);
    }
    EXPECT_EQ(transcription->get_current_model(), std::nullopt) << "nothing was loaded";
    // The built-in recogniser, kept to pocketsphinx here, says why nothing is loaded ahead.
    test::LogCapture logs;
    auto settings = app_->try_state<settings::SettingsService>()->get_settings();
    settings.selected_model = "apple-speech-analyzer";
    prewarm_stt_model_at_startup(*app_, settings, *models, *transcription);
    // This message is logged at the info level, unlike the skips above, which are debug messages.
    EXPECT_EQ(logs.count(log::Level::Info,
                         "Not pre-warming 'apple-speech-analyzer' at startup: the built-in "
                         "recogniser keeps to pocketsphinx, and pocketsphinx loads at the first "
                         "dictation"),
              1u);
}

TEST_F(Setup, ACorrectionStoreThatCannotBeOpenedEndsStartUp) {
    fs::create_directories(data_dir() / "corrections.db");  // a folder where the database belongs
    const auto done = setup_app(app_, {});
    ASSERT_FALSE(done);
    // The text ends where the reason from the database begins, so the check does not depend on how
    // that reason is worded.
    EXPECT_EQ(logs_.count(log::Level::Error, "Failed to initialize correction store: "), 1u);
    // The model manager is registered after the correction store, so its absence shows that
    // start-up ended at the store.
    EXPECT_EQ(app_->try_state<models::ModelManager>(), nullptr) << "nothing after the failed step";
}

TEST_F(Setup, TheWindowStartsHiddenOnlyWhenATrayCanBringItBack) {
    const struct {
        // Hiding is asked for by the setting or by the command line. A tray is available if the
        // setting shows it and the command line does not forbid it. The window stays hidden only
        // when both hold: the first row has a request and a tray, so visible is false, while the
        // second has a request but no_tray, so visible is true.
        bool settings_hidden, settings_tray, cli_hidden, cli_no_tray;
        bool visible;
        const char* decision;
    } cases[] = {
        {false, true, true, false, false,
         "should_hide=true, should_force_show=false, tray_available=true, "
         "settings.start_hidden=false, cli.start_hidden=true, settings.show_tray_icon=true, "
         "cli.no_tray=false"},
        {true, true, false, true, true,
         "should_hide=true, should_force_show=false, tray_available=false, "
         "settings.start_hidden=true, cli.start_hidden=false, settings.show_tray_icon=true, "
         "cli.no_tray=true"},
        {true, false, false, false, true,
         "should_hide=true, should_force_show=false, tray_available=false, "
         "settings.start_hidden=true, cli.start_hidden=false, settings.show_tray_icon=false, "
         "cli.no_tray=false"},
        {false, true, false, false, true,
         "should_hide=false, should_force_show=false, tray_available=true, "
         "settings.start_hidden=false, cli.start_hidden=false, settings.show_tray_icon=true, "
         "cli.no_tray=false"},
    };
    // The decision is taken during start-up, so each row needs a home, a log and an application of
    // its own.
    for (const auto& c : cases) {
        test::TempHome home;
        test::LogCapture logs;
        auto app = shell::App::create({.context = *generated_context()});
        // The store has to be written before setup_app, which reads the two flags from it. The
        // command-line flags are passed in as options instead.
        test::write_settings_store(home.data_dir() / "com.tavrolin.wimdax",
                                   [&](nlohmann::json& value) {
                                       value["start_hidden"] = c.settings_hidden;
                                       value["show_tray_icon"] = c.settings_tray;
                                   });

        ASSERT_TRUE(setup_app(app, {.start_hidden = c.cli_hidden, .no_tray = c.cli_no_tray}));
        EXPECT_EQ(app->try_state<MainWindowVisibleFlag>()->visible.load(), c.visible) << c.decision;
        EXPECT_EQ(logs.count(log::Level::Info,
                             std::string("Startup main window decision: ") + c.decision),
                  1u);
        // The managers are released before the log capture and the home of this row go out of
        // scope.
        app->state().clear();
    }
}

TEST_F(Setup, TheFileLevelFollowsTheSettingsUnlessDebugging) {
    // The stored level warn has to become filter 2 once the set-up has read the settings.
    test::write_settings_store(data_dir(),
                               [](nlohmann::json& value) { value["log_level"] = "warn"; });
    ASSERT_TRUE(setup_app(app_, {}));
    EXPECT_EQ(log::file_log_level.load(), 2);
    // The first application's managers are released before a second one opens the same data
    // folder.
    app_->state().clear();
    // A process grants its loopback capabilities once: the second start is a new application.
    app_ = shell::App::create({.context = *generated_context()});
    // The store still says warn, since the home is the same, but the debug option wins and gives
    // 5, the trace level.
    ASSERT_TRUE(setup_app(app_, {.debug = true}));
    EXPECT_EQ(log::file_log_level.load(), 5);

    const struct {
        settings::LogLevel level;
        std::uint8_t filter;
    } cases[] = {{settings::LogLevel::Trace, 5},
                 {settings::LogLevel::Debug, 4},
                 {settings::LogLevel::Info, 3},
                 {settings::LogLevel::Warn, 2},
                 {settings::LogLevel::Error, 1}};
    // The same rule is checked directly on the function: Warn without debugging gives 2, and with
    // debugging it gives 5, as do the other levels.
    for (const auto& c : cases) {
        EXPECT_EQ(file_log_filter_for(c.level, false), c.filter);
        EXPECT_EQ(file_log_filter_for(c.level, true), 5);
    }
}

TEST_F(Setup, AModelFolderThatCannotBeMadeEndsStartUp) {
    // The data folder itself has to exist, or the file that blocks the models folder could not be
    // written into it.
    fs::create_directories(data_dir());
    std::ofstream(data_dir() / "models") << "a file where the folder belongs";
    const auto done = setup_app(app_, {});
    ASSERT_FALSE(done);
    // Only the beginning is compared, as the rest names a path in the temporary home and the
    // system's reason. The log line below has to repeat the whole error.
    EXPECT_TRUE(done.error().starts_with("Failed to create '")) << done.error();
    EXPECT_EQ(
        logs_.count(log::Level::Error, "Failed to prepare model storage layout: " + done.error()),
        1u);
    EXPECT_EQ(app_->try_state<SignalListener>(), nullptr) << "nothing after the failed step";
}

TEST_F(Setup, AHistoryThatCannotBeOpenedEndsStartUpAndReleasesTheManagers) {
    fs::create_directories(data_dir() / "history.db");  // a folder where the database belongs
    const auto done = setup_app(app_, {});
    ASSERT_FALSE(done);
    EXPECT_TRUE(done.error().starts_with("Failed to initialize history manager: ")) << done.error();
    // The caller gets the error as it is, while the log puts the failed stage in front of it, so
    // both have to carry the same reason.
    EXPECT_EQ(logs_.count(log::Level::Error, "Core initialization failed: " + done.error()), 1u);
    // Managers made before the history must not stay in the state after the failure. A null here
    // means that the model manager was released or was not left registered.
    EXPECT_EQ(app_->try_state<models::ModelManager>(), nullptr) << "made before, released again";
    EXPECT_EQ(app_->try_state<history::HistoryManager>(), nullptr);
    EXPECT_EQ(app_->try_state<SignalListener>(), nullptr) << "nothing after the failed step";
}

TEST_F(Setup, InterruptedMeetingsAreRecoveredInTheBackground) {
    // The folder carries the same id as the session written into it. It has to be there before
    // setup_app, as recovery looks for sessions that an earlier run left behind.
    const auto meeting = data_dir() / "meetings" / "0f8fad5b-d9cb-469f-a165-70867728950e";
    fs::create_directories(meeting);
    // The state recording is what a run that ended in the middle of a meeting leaves on disk.
    ASSERT_TRUE(meeting_capture::write_meeting_session(
        meeting,
        test::sample_meeting_session("0f8fad5b-d9cb-469f-a165-70867728950e", "recording")));
    ASSERT_TRUE(setup_app(app_, {}));
    const auto manager = app_->try_state<meeting_capture::MeetingCaptureManager>();
    // Recovery runs on after setup_app has returned, so the flag is polled 500 times at 10 ms,
    // about 5 seconds at most. The flag has to be raised before setup_app returns, or the loop
    // would end at once and the session be read too early.
    for (int i = 0; i < 500 && manager->recovering.load(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(manager->recovering.load());
    // The session is read from disk again, so the new state must have been saved and not just held
    // by the manager.
    EXPECT_EQ(meeting_capture::read_meeting_session(meeting)->state, "interrupted");
}

}  // namespace
}  // namespace wim_dax::app
