// The recording manager, playback and feedback sounds on a real sound server: a PulseAudio
// daemon of the test's own whose null sink plays into the microphone.

#include <gtest/gtest.h>

#include "audio_toolkit/playback/audio_playback.h"
#include "audio_toolkit/silero_vad.h"
#include "platform/audio/pulse_audio_host.h"
#include "settings/field/audio_ducking_enabled.h"
#include "settings/field/audio_feedback.h"
#include "settings/field/mute_while_recording.h"
#include "settings/field/selected_microphone.h"
#include "settings/field/selected_output_device.h"
#include "support/pulse_daemon.h"
#include "support/speech_fixture.h"
#include "test_audio_app.h"

namespace wim_dax::audio_toolkit::recording {
namespace {

using namespace recording_test;

// Each test gets a fresh fixture, and so its own temporary home, settings and sound server. The
// recorder under test talks to that server, while the headless host inside test_ stays unused.
class RecordingThroughPulseAudio : public testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running, so a machine without PulseAudio
        // reports a skip and not a row of failures.
        if (!daemon_.ready()) {
            GTEST_SKIP() << "PulseAudio is not available: " << daemon_.failure();
        }
        // The swap has to come before app() or manager() is called, because both take the audio
        // pointer as it stands at that moment.
        test_.audio = std::make_shared<platform::audio::PulseAudioHost>();
    }

    std::string pactl(const std::vector<std::string>& args) {
        const auto result = daemon_.pactl(args);
        // EXPECT and not ASSERT, since the fatal form can't be used in a function that returns a
        // value. A failed command marks the test and still hands back its output.
        EXPECT_EQ(result.exit_code, 0) << result.output;
        return result.output;
    }
    bool sink_shows(const std::string& query, const std::string& text) {
        // Runs pactl again on each poll, for up to the default 3 s, so a change that reaches the
        // sink a little late still counts.
        return eventually([&] { return pactl({query, "test"}).find(text) != std::string::npos; });
    }

    TestAudioApp test_;
    // Declared after test_ because it is built from test_.home. Destruction runs in reverse, so
    // the daemon object goes before its home folder does.
    test::PulseDaemon daemon_{test_.home};
};

// Frames of 30 ms in which the voice-activity model hears speech.
std::size_t speech_frames(std::span<const float> samples) {
    auto vad = SileroVad::create(test::resource_path("models/silero_vad_v4.onnx"), 0.5f);
    EXPECT_TRUE(vad.has_value());
    std::size_t voiced = 0;
    // A failed load already marked the test, and the `vad &&` then leaves the count at 0. A
    // partial last frame is dropped: 16000 samples give 33 frames of 480 and leave 160 unheard. A
    // frame the model fails on counts as unvoiced.
    for (std::size_t at = 0; vad && at + kVadFrameSamples <= samples.size();
         at += kVadFrameSamples) {
        voiced += (*vad)->is_voice(samples.subspan(at, kVadFrameSamples)).value_or(false);
    }
    return voiced;
}

TEST_F(RecordingThroughPulseAudio, PlayedSpeechIsRecordedBackAndKeptAsSpeech) {
    const auto speech = test::speech_file("testing the microphone",
                                          {.pad_before_seconds = 0.3, .pad_after_seconds = 0.3});
    test_.change([](auto& s) { settings::field::selected_microphone(s) = "Test Microphone"; });
    // Built without test_.manager(), whose gate calls every frame speech. With that gate the
    // sample count below would prove nothing about dropping or keeping.
    auto manager = AudioRecordingManager::create(test_.app(), {.clock = test_.clock});
    ASSERT_TRUE(manager->try_start_recording("dictate").has_value());
    ASSERT_TRUE(manager->snapshot_recording(0).has_value());

    const std::atomic<bool> stop{false};
    // `stop` stays false, so nothing asks the playback to end early, and the recording is stopped
    // only after this call has returned.
    const auto played = playback::play_audio_file(*test_.audio, speech, "Test Output", 1.0f, stop);
    ASSERT_TRUE(played.has_value()) << played.error();
    const auto recording = manager->stop_recording("dictate");
    ASSERT_TRUE(recording.has_value());
    // More than 16000 samples is more than one second at 16 kHz. The next check wants at least 21
    // voiced frames, or 0.63 s, so kept noise alone does not pass.
    EXPECT_GT(recording->samples.size(), 16000u) << "the gate kept the spoken part";
    EXPECT_GT(speech_frames(recording->samples), 20u);
    EXPECT_EQ(test_.events->count("recording-error"), 0u);
}

TEST_F(RecordingThroughPulseAudio, MuteAndDuckingChangeTheSinkAndPutItBack) {
    test_.change([](auto& s) {
        settings::field::mute_while_recording(s) = true;
        settings::field::audio_ducking_enabled(s) = true;
    });
    auto manager = test_.manager();
    ASSERT_TRUE(manager->try_start_recording("dictate").has_value());
    manager->apply_mute_while_recording();
    EXPECT_TRUE(sink_shows("get-sink-mute", "yes"));
    // The leading space matters: without it "50%" would also match a volume of 150%.
    EXPECT_TRUE(sink_shows("get-sink-volume", " 50%"));
    manager->stop_recording("dictate");
    EXPECT_TRUE(sink_shows("get-sink-mute", "no"));
    EXPECT_TRUE(sink_shows("get-sink-volume", " 100%"));

    // A sink muted before the recording stays muted after it.
    pactl({"set-sink-mute", "test", "1"});
    ASSERT_TRUE(manager->try_start_recording("dictate").has_value());
    manager->apply_mute_while_recording();
    EXPECT_TRUE(sink_shows("get-sink-volume", " 50%"));
    manager->stop_recording("dictate");
    // The volume is awaited first because it does change, which shows that the restore has reached
    // the sink. The mute reads "yes" from before the recording, so polling for it would succeed at
    // once and prove nothing; it is read a single time afterwards.
    EXPECT_TRUE(sink_shows("get-sink-volume", " 100%"));
    EXPECT_NE(pactl({"get-sink-mute", "test"}).find("yes"), std::string::npos);
}

TEST_F(RecordingThroughPulseAudio, AMicrophoneRemovedMidRecordingIsReportedOnce) {
    auto manager = test_.manager();
    ASSERT_TRUE(manager->try_start_recording("dictate").has_value());
    pactl({"unload-module", "module-remap-source"});
    // Fatal, because front() below needs at least one recorded payload.
    ASSERT_TRUE(test_.events->wait_for("recording-error", 1, 3s));
    // Leaves time for a second report to arrive. Counting straight after the wait would nearly
    // always find one.
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(test_.events->count("recording-error"), 1u);
    EXPECT_NE(test_.events->payloads("recording-error")
                  .front()
                  .get<std::string>()
                  .find(platform::audio::kDeviceGoneText),
              std::string::npos);
    // Losing the device does not discard the session: stopping it still yields a recording.
    EXPECT_TRUE(manager->stop_recording("dictate").has_value());
}

TEST_F(RecordingThroughPulseAudio, FeedbackSoundsPlayOnTheSelectedOutput) {
    test_.change([](auto& s) {
        settings::field::audio_feedback(s) = true;
        settings::field::selected_output_device(s) = "Spare Output";
    });
    // The index of the spare sink, as the sound server numbers it.
    std::string spare;
    // The loop runs once, over the whole listing as one string. `at` is the tab after the index,
    // and the index starts behind the previous newline: "0\ttest\t...\n1\tspare\t..." gives "1".
    // If the spare sink comes first, rfind returns npos, npos + 1 wraps to 0, and the length comes
    // out as `at`.
    for (const auto& line : {pactl({"list", "short", "sinks"})}) {
        const auto at = line.find("\tspare\t");
        ASSERT_NE(at, std::string::npos) << line;
        spare = line.substr(line.rfind('\n', at) + 1, at - line.rfind('\n', at) - 1);
    }
    auto manager = test_.manager();
    const auto started = std::chrono::steady_clock::now();
    // The call blocks while the sound plays, so it gets its own thread and this one can look for
    // the stream in the meantime.
    std::jthread sound([&] { manager->play_recording_feedback_sound(); });
    EXPECT_TRUE(eventually([&] {
        // The tabs on both sides make the index match a whole column, so 1 is not found in 10 or
        // 21.
        return pactl({"list", "short", "sink-inputs"}).find("\t" + spare + "\t") !=
               std::string::npos;
    }));
    sound.join();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, 350ms) << "the marimba start sound lasts 0.39 s";
    EXPECT_LT(took, 10s) << "a hang guard: the sound never ended";
}

}  // namespace
}  // namespace wim_dax::audio_toolkit::recording
