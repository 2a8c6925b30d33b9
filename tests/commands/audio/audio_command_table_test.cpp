// The audio device commands as the pages call them through the dispatcher: argument keys, the
// answers, where the level preview's levels go and a test sound that plays after the answer.
#include "commands/audio/audio_command_table.h"

#include <gtest/gtest.h>

#include "audio_toolkit/recording/test_audio_app.h"
#include "platform/tasks/task_runtime.h"
#include "settings/app_settings.h"
#include "settings/field/always_on_microphone.h"

namespace wim_dax::commands::audio {
namespace {

using audio_toolkit::recording::recording_test::eventually;
using audio_toolkit::recording::recording_test::TestAudioApp;
using platform::audio::DeviceId;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using Window = std::optional<std::string>;

// Runs the registered commands against a test app with an extra HDMI speaker. The tests reach the
// same objects from both sides: they call through dispatcher_ and then look at the stored
// settings, the host's streams or the recorded events.
class AudioCommandTable : public testing::Test {
protected:
    AudioCommandTable() {
        test_.host->add_device(platform::audio::headless_speaker("hdmi", "HDMI"));
        auto added = register_audio_commands(
            dispatcher_,
            {.context = {.manager = manager_}, .spawn = [this](std::function<void()> task) {
                 // Work that a command hands over goes to runtime_, so the answer need not wait
                 // for it; the test sound relies on this.
                 return runtime_.spawn_blocking(std::move(task));
             }});
        EXPECT_TRUE(added.has_value());
    }

    platform::CommandResult call(std::string_view name, const Json& arguments = Json::object(),
                                 std::string_view window = "main") {
        return dispatcher_.invoke(name, window, arguments);
    }

    // Speaks until one more level vector arrives; where that one went.
    Window next_level_window() {
        // The count taken here is also the index of the next event: with 3 recorded, the wait is
        // for a 4th and the lookup reads index 3.
        const std::size_t before = test_.events->count("mic-level");
        std::this_thread::sleep_for(40ms);  // past the spacing of the last one
        test_.speak(0.1);
        EXPECT_TRUE(test_.events->wait_for("mic-level", before + 1, 2s));
        return test_.events->windows("mic-level").at(before);
    }

    TestAudioApp test_;
    // Initialised from test_, so it must be declared after it. Members are destroyed in reverse
    // order, so dispatcher_ with its spawn callback goes before runtime_, and this reference to
    // the manager goes before the test app.
    std::shared_ptr<audio_toolkit::recording::AudioRecordingManager> manager_ = test_.manager();
    tasks::TaskRuntime runtime_;
    platform::CommandDispatcher dispatcher_;
};

TEST_F(AudioCommandTable, SettersTakeTheirKeysAndStoreByName) {
    struct Case {
        const char* command;
        const char* getter;
        const char* name;
        // A member pointer lets one loop check three different settings fields.
        std::optional<std::string> settings::AppSettings::*field;
    };
    for (const Case& c : {Case{"set_selected_microphone", "get_selected_microphone",
                               "Built-in Microphone", &settings::AppSettings::selected_microphone},
                          Case{"set_selected_output_device", "get_selected_output_device", "HDMI",
                               &settings::AppSettings::selected_output_device},
                          Case{"set_clamshell_microphone", "get_clamshell_microphone", "Dock Mic",
                               &settings::AppSettings::clamshell_microphone}}) {
        EXPECT_EQ(call(c.command, {{"deviceName", c.name}}), nlohmann::ordered_json(nullptr))
            << c.command;
        EXPECT_EQ(test_.settings.*c.field, c.name) << c.command;
        EXPECT_EQ(call(c.getter), nlohmann::ordered_json(c.name)) << c.getter;
        // The name "default" is not stored as text: it empties the field, which also gives the
        // next step a known start.
        ASSERT_TRUE(call(c.command, {{"deviceName", "default"}}));
        EXPECT_EQ(test_.settings.*c.field, std::nullopt) << c.command;

        // The wrong key must fail the call. The field was emptied just before, so a value in it
        // now could only come from this refused call.
        const auto refused = call(c.command, {{"device", c.name}});
        ASSERT_FALSE(refused) << c.command << " without its key";
        EXPECT_EQ(test_.settings.*c.field, std::nullopt) << "nothing is stored without the key";
    }
}

TEST_F(AudioCommandTable, ListsModesAndFlagsAnswerTheirJson) {
    const auto microphones = call("get_available_microphones");
    ASSERT_TRUE(microphones) << microphones.error();
    EXPECT_EQ(microphones->dump(),
              R"([{"index":"default","name":"Default","is_default":true},)"
              R"({"index":"0","name":"Built-in Microphone","is_default":false}])");
    const auto outputs = call("get_available_output_devices");
    ASSERT_TRUE(outputs) << outputs.error();
    // The default entry, the test app's own speaker and the HDMI speaker added by the fixture.
    EXPECT_EQ(outputs->size(), 3u);

    EXPECT_EQ(call("update_microphone_mode", {{"alwaysOn", true}}),
              nlohmann::ordered_json(nullptr));
    EXPECT_TRUE(settings::field::always_on_microphone(test_.settings));
    EXPECT_TRUE(manager_->stream_open());
    EXPECT_EQ(call("get_microphone_mode"), nlohmann::ordered_json(true));
    EXPECT_FALSE(call("update_microphone_mode", {{"alwaysOn", "yes"}}))
        << "a mistyped argument is refused";
    // The refused call left the earlier value in place; true is what the valid call before it
    // stored.
    EXPECT_TRUE(settings::field::always_on_microphone(test_.settings));

    EXPECT_EQ(call("is_recording"), nlohmann::ordered_json(false));
    EXPECT_EQ(call("check_custom_sounds")->dump(), R"({"start":false,"stop":false})");
    EXPECT_EQ(call("get_windows_microphone_permission_status")->at("supported"), false);
    EXPECT_EQ(call("open_microphone_privacy_settings"),
              std::unexpected(
                  std::string("Opening microphone privacy settings is only supported on Windows")));
}

TEST_F(AudioCommandTable, LevelsOfAPreviewReachOnlyTheWindowThatAsked) {
    ASSERT_TRUE(call("start_microphone_level_preview", Json::object(), "settings"));
    EXPECT_EQ(next_level_window(), Window("settings"));
    EXPECT_EQ(next_level_window(), Window("settings"));

    // The recording shares the stream with the preview. Its levels carry no window, and once it
    // stops they go to the preview's window again, so the preview's target has to outlive the
    // recording.
    ASSERT_TRUE(manager_->try_start_recording("transcribe"));
    EXPECT_EQ(next_level_window(), std::nullopt) << "a recording's levels reach every window";
    (void)manager_->stop_recording("transcribe");
    EXPECT_EQ(next_level_window(), Window("settings"));

    test_.change(
        [](auto& s) { settings::field::always_on_microphone(s) = true; });  // keeps the stream open
    // Without always-on the stream could close with the preview, and no level would arrive to show
    // where it goes.
    ASSERT_TRUE(call("stop_microphone_level_preview", Json::object(), "settings"));
    ASSERT_TRUE(manager_->stream_open());
    EXPECT_EQ(next_level_window(), std::nullopt) << "after the preview, every window again";
}

TEST_F(AudioCommandTable, APreviewThatCannotOpenLeavesTheLevelsToEveryWindow) {
    test_.host->remove_device(DeviceId{"mic"});
    const auto refused = call("start_microphone_level_preview", Json::object(), "settings");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("Failed to start microphone preview: "))
        << refused.error();

    // The device returns and is made the default input again, so a stream opened without a preview
    // can show that the failed call did not leave "settings" as the target.
    test_.host->add_device(platform::audio::headless_microphone("mic", "Built-in Microphone"));
    test_.host->set_default_input(DeviceId{"mic"});
    ASSERT_TRUE(manager_->start_microphone_stream());
    EXPECT_EQ(next_level_window(), std::nullopt);
}

TEST_F(AudioCommandTable, TheTestSoundAnswersBeforeItHasPlayed) {
    test_.host->set_output_speed(0.25);  // the sound takes four times its length
    // Both parts are needed: no stream runs before the sound starts either, so the running count
    // alone would be true too early.
    const auto played = [this] {
        return test_.host->output_streams_built(DeviceId{"speakers"}) == 1 &&
               test_.host->running_output_streams() == 0;
    };
    EXPECT_EQ(call("play_test_sound", {{"soundType", "start"}}), nlohmann::ordered_json(nullptr));
    EXPECT_FALSE(played()) << "the answer came after the sound";
    // Polls for up to 10 seconds, and so keeps the fixture alive until the sound has ended.
    EXPECT_TRUE(eventually(played, 10s));
}

}  // namespace
}  // namespace wim_dax::commands::audio
