/*
 * Calls the audio command functions directly, without a dispatcher, and compares their answers
 * with the state of a headless audio host. A test changes the host's devices or the settings, runs
 * commands on a shared context, then often counts the streams the host has built or has running.
 * The recording manager behind the context is made on first use and kept, so an open stream, a
 * recording or a stored choice carries over from one call to the next within a test. Failures are
 * checked as full texts, in which the command's own prefix stands before the cause.
 */
#include "commands/audio/audio_commands.h"

#include <gtest/gtest.h>

#include "audio_toolkit/recording/test_audio_app.h"
#include "settings/app_settings.h"
#include "settings/field/sound_theme.h"
#include "support/log_capture.h"

namespace wim_dax::commands::audio {
namespace {

using audio_toolkit::recording::recording_test::TestAudioApp;
using platform::audio::DeviceId;
using Json = nlohmann::ordered_json;

class AudioCommandsTest : public testing::Test {
protected:
    AudioCommandsTest() {
        test_.host->add_device(platform::audio::headless_microphone("usb", "USB Mic"));
        test_.host->add_device(platform::audio::headless_speaker("hdmi", "HDMI"));
    }

    // Makes the manager on the first call and hands out copies of one context afterwards, so the
    // commands of a test act on the same manager and see the same stream.
    AudioCommandContext context() {
        if (!context_.manager) {
            context_.manager = test_.manager();
        }
        return context_;
    }

    TestAudioApp test_;
    AudioCommandContext context_;
};

// The expected entry as ordered JSON: the keys keep this order, which matters because the tests
// compare dumped text.
Json device(const char* index, const char* name, bool is_default = false) {
    return {{"index", index}, {"name", name}, {"is_default", is_default}};
}

TEST_F(AudioCommandsTest, DeviceListsBeginWithTheDefaultEntryAndNumberEachKind) {
    const auto microphones = get_available_microphones(context());
    ASSERT_TRUE(microphones.has_value());
    EXPECT_EQ(to_json(*microphones).dump(),
              Json::array({device("default", "Default", true), device("0", "Built-in Microphone"),
                           device("1", "USB Mic")})
                  .dump());

    // An empty name would be a different case from no name at all, so the optional is reset. The
    // entry is then listed as "Unknown" and still gets its number.
    auto unnamed = platform::audio::headless_speaker("unnamed", "");
    unnamed.name.reset();
    test_.host->add_device(unnamed);
    const auto outputs = get_available_output_devices(context());
    ASSERT_TRUE(outputs.has_value());
    EXPECT_EQ(to_json(*outputs).dump(),
              Json::array({device("default", "Default", true), device("0", "Speakers"),
                           device("1", "HDMI"), device("2", "Unknown")})
                  .dump());
}

TEST_F(AudioCommandsTest, WithoutDevicesOnlyTheDefaultEntryRemains) {
    TestAudioApp empty;
    for (const auto* id : {"mic", "speakers"}) {
        empty.host->remove_device(DeviceId{id});
    }
    const AudioCommandContext bare{empty.manager()};
    const std::vector<AudioDevice> only_default = {{"default", "Default", true}};
    // The microphones' default entry says whether the system has a default input at all: here
    // none, and then one the list leaves out, as the monitor of an output is.
    const std::vector<AudioDevice> no_input = {{"default", "Default", false}};
    EXPECT_EQ(get_available_microphones(bare), no_input);
    // This id names no listed device, yet it turns the default entry's flag to true: the flag
    // follows the host's default, not the list.
    empty.host->set_default_input(DeviceId{"speakers.monitor"});
    EXPECT_EQ(get_available_microphones(bare), only_default);
    EXPECT_EQ(get_available_output_devices(bare), only_default);

    empty.host->fail_enumeration("A backend-specific error has occurred: Connection refused");
    EXPECT_EQ(get_available_microphones(bare).error(),
              "Failed to list audio devices: A backend-specific error has occurred: Connection "
              "refused");
    EXPECT_EQ(get_available_output_devices(bare).error(),
              "Failed to list output devices: A backend-specific error has occurred: Connection "
              "refused");
    // The combined state gives up at the microphone list, so it reports that error and not the
    // output one.
    EXPECT_EQ(audio_device_state(bare).error(), get_available_microphones(bare).error());
}

TEST_F(AudioCommandsTest, DeviceChoicesAreStoredByNameAndDefaultClearsThem) {
    using Setter =
        std::expected<void, std::string> (*)(const AudioCommandContext&, const std::string&);
    using Getter = std::expected<std::string, std::string> (*)(const AudioCommandContext&);
    const struct {
        const char* name;
        Setter set;
        Getter get;
        std::optional<std::string> settings::AppSettings::*field;
    } commands[] = {
        {"microphone", set_selected_microphone, get_selected_microphone,
         &settings::AppSettings::selected_microphone},
        {"output", set_selected_output_device, get_selected_output_device,
         &settings::AppSettings::selected_output_device},
        {"clamshell", set_clamshell_microphone, get_clamshell_microphone,
         &settings::AppSettings::clamshell_microphone},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.name);
        EXPECT_EQ(command.get(context()), "default");
        // Counted from here because the rows share one test app and earlier rows have already
        // written.
        const int writes = test_.writes;
        // Case matters: "Default" is kept as an ordinary name, while "default" clears the field
        // and is what the getter answers for an empty one. It comes last so that the field is
        // empty at the check below.
        for (const auto* name : {"USB Mic", "Default", "default"}) {
            ASSERT_TRUE(command.set(context(), name).has_value());
            EXPECT_EQ(command.get(context()), name);
        }
        EXPECT_FALSE(test_.app().get_settings().*command.field);
        EXPECT_EQ(test_.writes, writes + 3);
    }
}

TEST_F(AudioCommandsTest, ANewMicrophoneTakesOverAnOpenStreamAtOnce) {
    ASSERT_TRUE(start_microphone_level_preview(context()).has_value());
    ASSERT_TRUE(set_selected_microphone(context(), "USB Mic").has_value());
    EXPECT_EQ(test_.host->running_input_streams(DeviceId{"usb"}), 1u);
    EXPECT_EQ(test_.host->running_input_streams(DeviceId{"mic"}), 0u);

    auto broken = platform::audio::headless_microphone("broken", "Broken Mic");
    broken.build_error = "The requested stream configuration is not supported by the device.";
    test_.host->add_device(broken);
    EXPECT_EQ(set_selected_microphone(context(), "Broken Mic"),
              std::unexpected(std::string(
                  "Failed to update selected device: Failed to open recorder: Failed to build "
                  "input stream: The requested stream configuration is not supported by the "
                  "device.")));
    // The choice is stored although the switch failed, and the old stream is not brought back.
    EXPECT_EQ(get_selected_microphone(context()), "Broken Mic");
    EXPECT_FALSE(context().manager->stream_open());

    // A closed stream opens on the new choice next time.
    ASSERT_TRUE(set_selected_microphone(context(), "default").has_value());
    EXPECT_FALSE(context().manager->stream_open());
    ASSERT_TRUE(start_microphone_level_preview(context()).has_value());
    EXPECT_EQ(test_.host->running_input_streams(DeviceId{"mic"}), 1u);
}

TEST_F(AudioCommandsTest, TheMicrophoneModeIsStoredEvenWhenTheSwitchFails) {
    ASSERT_TRUE(update_microphone_mode(context(), true).has_value());
    EXPECT_EQ(get_microphone_mode(context()), true);
    EXPECT_TRUE(context().manager->stream_open());
    ASSERT_TRUE(stop_microphone_level_preview(context()).has_value());
    EXPECT_TRUE(context().manager->stream_open()) << "always-on keeps its stream";

    ASSERT_TRUE(update_microphone_mode(context(), false).has_value());
    EXPECT_EQ(get_microphone_mode(context()), false);
    EXPECT_FALSE(context().manager->stream_open());

    // Both inputs go, the test app's own and the one the fixture added, so that the recorder finds
    // none.
    test_.host->remove_device(DeviceId{"mic"});
    test_.host->remove_device(DeviceId{"usb"});
    EXPECT_EQ(update_microphone_mode(context(), true),
              std::unexpected(std::string(
                  "Failed to update microphone mode: Failed to open recorder: No input device "
                  "found")));
    // The setting reads true even though the stream could not open, so a caller that gets the
    // error must not take the mode as unchanged.
    EXPECT_EQ(get_microphone_mode(context()), true);
    EXPECT_EQ(start_microphone_level_preview(context()),
              std::unexpected(std::string(
                  "Failed to start microphone preview: Failed to open recorder: No input device "
                  "found")));
}

TEST_F(AudioCommandsTest, TheLevelPreviewStaysOpenForARecording) {
    ASSERT_TRUE(start_microphone_level_preview(context()).has_value());
    ASSERT_TRUE(context().manager->try_start_recording("dictate").has_value());
    EXPECT_TRUE(is_recording(context()));
    // Stopping the preview succeeds but must not take the stream from a running recording.
    ASSERT_TRUE(stop_microphone_level_preview(context()).has_value());
    EXPECT_TRUE(context().manager->stream_open());
    context().manager->stop_recording("dictate");
    EXPECT_FALSE(is_recording(context()));
    // Stopped again now that the recording is over: this time nothing holds the stream, and it has
    // to be closed afterwards.
    ASSERT_TRUE(stop_microphone_level_preview(context()).has_value());
    EXPECT_FALSE(context().manager->stream_open());
}

TEST_F(AudioCommandsTest, WindowsOnlyCommandsGiveTheirFixedAnswers) {
    // These two take no context, so their answers do not depend on the test app's devices.
    EXPECT_EQ(to_json(get_windows_microphone_permission_status()).dump(),
              R"({"supported":false,"overall_access":"unknown","device_access":"unknown",)"
              R"("app_access":"unknown","desktop_app_access":"unknown"})");
    EXPECT_EQ(open_microphone_privacy_settings(),
              std::unexpected(
                  std::string("Opening microphone privacy settings is only supported on Windows")));
}

TEST_F(AudioCommandsTest, TestSoundsPlayWhateverTheFeedbackSettingSays) {
    test::LogCapture logs;
    play_test_sound(context(), "start");
    // The count is read right after the call, so the stream has to be built before the function
    // returns.
    EXPECT_EQ(test_.host->output_streams_built(DeviceId{"speakers"}), 1u);
    // Names are case-sensitive. An unknown one logs a warning and builds no stream, so the count
    // stays at 1.
    play_test_sound(context(), "START");
    EXPECT_EQ(logs.count(log::Level::Warn, "Unknown sound type: START"), 1u);
    EXPECT_EQ(test_.host->output_streams_built(DeviceId{"speakers"}), 1u);

    EXPECT_EQ(to_json(check_custom_sounds(context())).dump(), R"({"start":false,"stop":false})");
    // One file is enough to flip one flag: the check looks for the start and stop sounds
    // separately, and it sees a file that appeared after the last call.
    std::filesystem::copy_file(test::resource_path("pop_stop.wav"),
                               test_.home.data_dir() / "custom_stop.wav");
    EXPECT_EQ(to_json(check_custom_sounds(context())).dump(), R"({"start":false,"stop":true})");
    test_.change([](auto& s) { settings::field::sound_theme(s) = settings::SoundTheme::Custom; });
    play_test_sound(context(), "stop");
    EXPECT_EQ(test_.host->output_streams_built(DeviceId{"speakers"}), 2u);
}

TEST_F(AudioCommandsTest, TheDeviceStateHoldsEveryChoiceInOrder) {
    // Two choices are set and the microphone is left alone, so the state shows stored names next
    // to the "default" of an unset field.
    ASSERT_TRUE(set_selected_output_device(context(), "HDMI").has_value());
    ASSERT_TRUE(set_clamshell_microphone(context(), "USB Mic").has_value());
    const auto state = audio_device_state(context());
    ASSERT_TRUE(state.has_value());
    const Json expected = {
        {"microphones", Json::array({device("default", "Default", true),
                                     device("0", "Built-in Microphone"), device("1", "USB Mic")})},
        {"selected_microphone", "default"},
        {"output_devices", Json::array({device("default", "Default", true), device("0", "Speakers"),
                                        device("1", "HDMI")})},
        {"selected_output_device", "HDMI"},
        {"clamshell_microphone", "USB Mic"},
        {"always_on_microphone", false},
        {"recording", false}};
    // Comparing text pins the order of the keys as well as their values.
    EXPECT_EQ(state->dump(), expected.dump());
}

}  // namespace
}  // namespace wim_dax::commands::audio
