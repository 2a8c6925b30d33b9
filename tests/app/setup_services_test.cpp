// What the set-up joins to the running application beyond its managers: the audio device
// commands over its recording manager, the engines of the recognition servers, and the
// translation of the selection behind its binding.
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "actions/dictation/action_map.h"
#include "actions/selection/selection_fixture.h"
#include "app/dictation_setup.h"
#include "app/generated_context.h"
#include "app/setup.h"
#include "history/history_manager.h"
#include "models/external_storage_refresh.h"
#include "platform/bridge/command_dispatcher.h"
#include "platform/input_synthesis/input_synthesis.h"
#include "settings/app_settings.h"
#include "settings/settings_service.h"
#include "speech_analysis/speech_analysis_venv.h"
#include "stt/servers/gemma_venv.h"
#include "stt/transcription_manager.h"
#include "support/build_paths.h"
#include "support/event_recorder.h"
#include "support/eventually.h"
#include "support/fake_http_server.h"
#include "support/free_ports.h"
#include "support/temp_home.h"
#include "tts/speech/tts_manager.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Json = nlohmann::json;

using test::eventually;

// Holds one headless application in a temporary home, with a dispatcher for calling commands and a
// recorder for the events sent to the windows. The application is created but not started, so a
// test can first write files, set the environment or manage services of its own, and then call
// start().
class SetupServices : public testing::Test {
protected:
    // The external storage watcher is stopped first because it uses managers kept in the state.
    // Clearing the state here releases those managers while the recorder, the dispatcher and the
    // temporary home still exist.
    ~SetupServices() override {
        models::stop_external_model_storage_watcher();
        app_->state().clear();
    }

    fs::path data_dir() const { return home_.data_dir() / "com.tavrolin.wimdax"; }
    // The dispatcher has to be managed before setup_app runs, because the set-up registers its
    // commands on the dispatcher it finds in the state. stored() and change() also need this call
    // first, as they use the settings service.
    void start() {
        app_->manage(dispatcher_);
        ASSERT_TRUE(setup_app(app_, {}));
    }
    // Invokes the command as the window named main. When a test passes no arguments the command
    // gets an empty JSON object, not null.
    platform::CommandResult call(std::string_view command, const Json& arguments = Json::object()) {
        return dispatcher_->invoke(command, "main", arguments);
    }
    settings::AppSettings stored() const {
        return app_->try_state<settings::SettingsService>()->get_settings();
    }
    // Edits a copy of the current settings and writes the whole record back, so fields the
    // callback leaves alone keep their values.
    void change(const std::function<void(settings::AppSettings&)>& edit) {
        const auto service = app_->try_state<settings::SettingsService>();
        auto settings = service->get_settings();
        edit(settings);
        service->write_settings(settings);
    }

    // Declared first, so the temporary home is in place before the application is created and goes
    // away after it. windows_ also has to stand before app_, whose initialiser passes it on as the
    // event sink.
    test::TempHome home_;
    std::shared_ptr<platform::CommandDispatcher> dispatcher_ =
        std::make_shared<platform::CommandDispatcher>();
    std::shared_ptr<test::EventRecorder> windows_ = std::make_shared<test::EventRecorder>();
    shell::AppHandle app_ =
        shell::App::create({.context = *generated_context(), .events = windows_});
};

TEST_F(SetupServices, TheAudioDeviceCommandsReachTheRunningRecordingManager) {
    start();
    ASSERT_TRUE(call("set_selected_output_device", {{"deviceName", "HDMI"}}));
    ASSERT_TRUE(call("set_clamshell_microphone", {{"deviceName", "Dock Mic"}}));
    ASSERT_TRUE(call("set_selected_microphone", {{"deviceName", "USB Mic"}}));
    ASSERT_TRUE(call("update_microphone_mode", {{"alwaysOn", false}}));
    // The three device commands take the same deviceName argument, so different names are used: a
    // value stored in the wrong field would show here.
    EXPECT_EQ(stored().selected_output_device, "HDMI");
    EXPECT_EQ(stored().clamshell_microphone, "Dock Mic");
    EXPECT_EQ(stored().selected_microphone, "USB Mic");
    EXPECT_EQ(call("get_selected_microphone"), nlohmann::ordered_json("USB Mic"));

    EXPECT_EQ(call("check_custom_sounds")->dump(), R"({"start":false,"stop":false})");
    // The stream is a temporary, so the file is closed before the next command looks for it. Four
    // bytes are no playable sound, yet start turns true: the check asks for the file, not for its
    // content.
    std::ofstream(data_dir() / "custom_start.wav") << "RIFF";
    EXPECT_EQ(call("check_custom_sounds")->dump(), R"({"start":true,"stop":false})")
        << "the manager's data folder is the application's";
    EXPECT_EQ(call("play_test_sound", {{"soundType", "START"}}), nlohmann::ordered_json(nullptr));
    EXPECT_EQ(call("is_recording"), nlohmann::ordered_json(false));
    // These are checked for registration and not invoked, so the result does not depend on the
    // sound devices of the machine.
    for (const char* command : {"get_available_microphones", "get_available_output_devices",
                                "start_microphone_level_preview", "get_microphone_mode"}) {
        EXPECT_TRUE(dispatcher_->contains(command)) << command;
    }
}

// The speak bindings reach the registered speech manager: without a remembered output they say
// so, and the remembered one is rendered by the system voice and fails only where it is played,
// as no sound server runs here.
TEST_F(SetupServices, TheSpeakBindingsReachTheSpeechManager) {
    start();
    const auto dictation = app_->try_state<DictationAppState>();
    ASSERT_NE(dictation, nullptr);
    // The set-up has to have filled in these hooks. The test stops here if one is unset and does
    // not go on to call it.
    ASSERT_TRUE(dictation->app->run_speak_last_output);
    ASSERT_TRUE(dictation->app->run_speak_selection);
    ASSERT_NE(dictation->app->speech, nullptr);
    dictation->app->run_speak_last_output();
    ASSERT_TRUE(windows_->wait_for("tts-error", 1, 10s));
    EXPECT_EQ(windows_->payloads("tts-error").at(0),
              "No previous output is available to speak yet.");

    const auto speech = app_->try_state<tts::TtsManager>();
    speech->remember_last_output("Hello.", "en-US");
    dictation->app->run_speak_last_output();
    // The recorder counts over the whole test, so the second failure is awaited as count 2 and
    // read at index 1. The wait is longer than the first because the voice renders the text before
    // playing is tried.
    ASSERT_TRUE(windows_->wait_for("tts-error", 2, 30s));
    const std::string failure = windows_->payloads("tts-error").at(1);
    EXPECT_TRUE(failure.starts_with("Failed to play speech audio: ")) << failure;
    EXPECT_EQ(dictation->app->speech->current_stop_flag(), nullptr) << "nothing plays any more";
}

// The page commands of the external model folder, the refinement preview and diagnostics, and
// the input synthesizer's start reach their bodies in a headless start.
TEST_F(SetupServices, TheStorageRefinementAndStartUpCommandsAnswerInAHeadlessStart) {
    start();
    // This holds to the number of fields alone, so adding one to the status or removing one breaks
    // this line.
    EXPECT_EQ(call("get_external_model_storage_status")->size(), 7u);
    EXPECT_EQ(call("get_external_model_storage_disconnect_event"), nlohmann::ordered_json(nullptr));
    EXPECT_EQ(call("refresh_external_model_storage")->at("connected"), false);
    // Each row is a command that cannot succeed in this start, with the exact error it has to
    // give. The texts show that the call got past the dispatcher into the command itself: the id
    // preview-9, for instance, comes back from the arguments inside the error.
    const struct {
        const char* command;
        Json arguments;
        std::string error;
    } refusals[] = {
        {"pick_external_model_storage_dir", Json::object(),
         "Failed to open folder picker: no display is available."},
        {"open_external_model_storage_dir", Json::object(),
         "No external model folder is connected."},
        {"resolve_post_process_preview",
         {{"requestId", "preview-9"}, {"accepted", true}},
         "Preview request 'preview-9' not found"},
        {"preview_post_process_text",
         {{"text", "hello there"}},
         "Post-processing did not produce a result"},
        {"initialize_input_synthesis", Json::object(),
         "Failed to initialize input system: There is no display to send keys to."},
    };
    for (const auto& c : refusals) {
        const auto answer = call(c.command, c.arguments);
        ASSERT_FALSE(answer) << c.command;
        EXPECT_EQ(answer.error(), c.error) << c.command;
    }
    EXPECT_EQ(call("check_apple_intelligence_available"), nlohmann::ordered_json(false));
    EXPECT_EQ(call("debug_analyze_post_process_route", {{"text", "new paragraph"}})->at("score"),
              2);
    EXPECT_TRUE(dispatcher_->contains("get_screen_context_diagnostics"));
    EXPECT_TRUE(dispatcher_->contains("get_frontmost_app_for_exclusion"));
}

// The Gemma and Higgs audio server scripts under Debian's Python with the stand-in model
// libraries, as the recognition-server tests run them; their environments count as made.
TEST_F(SetupServices, SelectingAServerFamilyModelBuildsItsServerEngine) {
    // Environment and files are prepared before start(), so they are there for whatever the set-up
    // or a later model load reads. Each server gets a free port of its own, as both can be started
    // within this one test.
    home_.set_env("PYTHONPATH", WIM_DAX_PYTHON_STUBS);
    home_.set_env("WIM_DAX_STUB_LOG", (home_.root() / "stub-log.jsonl").string());
    home_.set_env("WIM_DAX_STUB_OUTPUT", (home_.root() / "stub-output.json").string());
    const auto ports = test::free_loopback_ports(2);
    home_.set_env("WIM_DAX_GEMMA_STT_PORT", std::to_string(ports[0]));
    home_.set_env("WIM_DAX_HIGGS_STT_PORT", std::to_string(ports[1]));
    for (const char* venv : {"gemma-audio-venv", "speech-analysis-venv"}) {
        fs::create_directories(data_dir() / venv / "bin");
        fs::create_symlink("/usr/bin/python3", data_dir() / venv / "bin" / "python");
    }
    // The version files take their text from the program's own constants, so a new runtime version
    // does not leave this test with an outdated marker.
    std::ofstream(data_dir() / "gemma-audio-venv" / "gemma-audio.version")
        << stt::servers::kGemmaAudioVenvMarker;
    std::ofstream(data_dir() / "speech-analysis-venv" / "speech-analysis.version")
        << speech_analysis::kSpeechAnalysisRuntimeVersion;
    const fs::path models = data_dir() / "models" / "stt";
    // For Gemma an empty model folder is enough here, while the Higgs folder also gets a
    // transcribe.py, copied from the stubs.
    fs::create_directories(models / "Gemma" / "google" / "gemma-4-E2B-it");
    const fs::path higgs = models / "Higgs" / "bosonai" / "higgs-audio-v3-stt";
    fs::create_directories(higgs);
    fs::copy_file(fs::path(WIM_DAX_PYTHON_STUBS) / "higgs_transcribe.py", higgs / "transcribe.py");
    start();
    const auto manager = app_->try_state<stt::TranscriptionManager>();

    // Both models go through the same manager one after the other, so the second round also covers
    // the change from one loaded server engine to the other family's.
    for (const char* model : {"gemma4-e2b-audio", "higgs-audio-v3-stt"}) {
        const auto selected = call("set_active_model", {{"modelId", model}});
        ASSERT_TRUE(selected) << model << ": " << selected.error();
        // The command's answer is not taken as a sign that the model is loaded: the manager is
        // polled for up to 20 seconds until it names the model.
        ASSERT_TRUE(eventually([&] { return manager->get_current_model() == model; }, 20s))
            << model;
        // transcribe takes the settings as an argument, so the model is put into a copy and
        // nothing is written to the store.
        auto settings = stored();
        settings.selected_model = model;
        const auto text = manager->transcribe(
            std::make_shared<const std::vector<float>>(16000, 0.1f), settings, std::nullopt);

        ASSERT_TRUE(text) << model << ": " << text.error();
        EXPECT_EQ(text->text, "stub text") << model;
        EXPECT_EQ(text->model_id, model);
    }
}

// The binding's action runs the translation with the application's model clients and puts the
// answer in place of the selection.
TEST_F(SetupServices, TheTranslateSelectionBindingReplacesTheSelection) {
    test::FakeHttpServer chat;
    // The reply carries its text at choices[0].message.content, which is where the translated text
    // is taken from.
    chat.on("POST", "/v1/chat/completions",
            test::ScriptedResponse{
                .body = Json{{"choices", {{{"message", {{"content", "Bonjour"}}}}}}}.dump()});
    actions::selection::test_support::CaptureDesk desk;
    desk.app->selection = "Hello";
    // The state is looked up by type, so the pointer is converted first to file the desk's board
    // under clipboard::Clipboard. Both services are managed before start(), so the set-up finds
    // them and the action works on the desk's selection.
    app_->manage(std::shared_ptr<clipboard::Clipboard>(desk.board));
    app_->manage(desk.services.input);
    start();
    // The id fake ties the parts together: it names the provider, selects it for translation and
    // is the key of its model. The base address ends in /v1, and the client adds /chat/completions
    // to reach the route scripted above.
    change([&](settings::AppSettings& s) {
        s.post_process_providers.push_back(
            {.id = "fake", .label = "Fake", .base_url = chat.base_url() + "/v1"});
        s.translation_provider_id = "fake";
        s.translation_model_ids["fake"] = "translator";
        s.translation_target_language = "fr";
        s.translation_output_mode = settings::TranslationOutputMode::Translated;
        s.selection_translation_destination_mode =
            settings::SelectionTranslationDestinationMode::ReplaceSelection;
    });
    const auto dictation = app_->try_state<DictationAppState>()->app;

    actions::dictation::find_action("translate_selection")
        ->start(*dictation, "translate_selection", "alt+ctrl+t");

    const auto history = app_->try_state<history::HistoryManager>();
    // The outcome is awaited through the history, for up to 20 seconds. get_latest_entry gives a
    // result that holds an optional, so both layers are tested here before the double dereference
    // below.
    ASSERT_TRUE(eventually(
        [&] {
            const auto latest = history->get_latest_entry();
            return latest && latest->has_value();
        },
        20s));
    const auto entry = **history->get_latest_entry();
    EXPECT_EQ(entry.transcription_text, "Hello");
    EXPECT_EQ(entry.translated_text, "Bonjour");
    EXPECT_EQ(entry.translation_origin, "selection");
    EXPECT_EQ(entry.pasted_text, "Bonjour");
    // Exactly one request may be sent, and the selected text has to be its second message, at
    // index 1.
    ASSERT_EQ(chat.requests("POST", "/v1/chat/completions").size(), 1u);
    EXPECT_EQ(Json::parse(chat.requests().at(0).body)["messages"][1]["content"], "Hello");
    EXPECT_EQ(windows_->count("translation-error"), 0u);
}

}  // namespace
}  // namespace wim_dax::app
