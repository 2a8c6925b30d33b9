/*
 * Runs the recording manager against a headless microphone, a hand-moved clock and recorded
 * events. The usual path is to start for a binding, wait on a snapshot until the start has been
 * served, speak a tone, then stop and inspect the samples. Around that path the tests move the
 * stream through its life: opened by a recording or by the always-on mode, kept for a while after
 * use, lost, reopened, switched to another device or rebuilt. The last tests cover the copy kept
 * on disk and the rate limit on microphone levels.
 */
#include "audio_toolkit/recording/recording_manager.h"

#include <cmath>

#include <gtest/gtest.h>

#include "audio_toolkit/wav_reader.h"
#include "audio_toolkit/wav_writer.h"
#include "settings/field/always_on_microphone.h"
#include "settings/field/clamshell_microphone.h"
#include "settings/field/selected_microphone.h"
#include "support/log_capture.h"
#include "test_audio_app.h"

namespace wim_dax::audio_toolkit::recording {
namespace {

using namespace recording_test;
using platform::audio::DeviceId;

const DeviceId kMic{"mic"};
const std::string kGone(platform::audio::kDeviceGoneText);

class RecordingManagerTest : public testing::Test {
protected:
    // A recording of `seconds` of tone, started and stopped for one binding.
    std::vector<float> record(AudioRecordingManager& manager, double seconds,
                              const std::string& device = "mic") {
        // EXPECT is used because a fatal ASSERT needs a function that returns void. A failed stop
        // therefore yields an empty vector, which the caller's own checks then see.
        EXPECT_TRUE(manager.try_start_recording("dictate").has_value());
        EXPECT_TRUE(manager.snapshot_recording(0).has_value());  // the start has been served
        test_.speak(seconds, device);
        auto stopped = manager.stop_recording("dictate");
        EXPECT_TRUE(stopped.has_value());
        return stopped ? std::move(stopped->samples) : std::vector<float>{};
    }

    std::size_t recording_errors() { return test_.events->count("recording-error"); }
    // Gives an empty string when no error was sent, so a comparison fails with a readable message
    // instead of reading the back of an empty list.
    std::string last_recording_error() {
        const auto payloads = test_.events->payloads("recording-error");
        return payloads.empty() ? "" : payloads.back().get<std::string>();
    }

    // Each test creates its manager itself, because what the settings and devices are at that
    // moment matters: an always-on stream is opened during creation.
    TestAudioApp test_;
};

// At 16 kHz one second is 16000 samples. Anything from 1 to 15999 is extended to 20000, so 8000
// gains 12000 zeros, while exactly 16000 stays as it is. An empty recording stays empty, so
// callers can still tell that nothing was captured.
TEST(RecordingPadding, PadsRecordingsUnderOneSecondToTwentyThousandSamples) {
    const struct {
        std::size_t recorded;
        std::size_t returned;
    } cases[] = {{0, 0}, {1, 20000}, {8000, 20000}, {15999, 20000}, {16000, 16000}, {40000, 40000}};
    for (const auto& c : cases) {
        std::vector<float> samples(c.recorded, 0.25f);
        pad_short_recording(samples);
        ASSERT_EQ(samples.size(), c.returned) << c.recorded;
        // Looks at both sides of the seam: the last recorded sample is unchanged, and everything
        // after it is zero.
        if (c.returned > c.recorded && c.recorded > 0) {
            EXPECT_EQ(samples[c.recorded - 1], 0.25f);
            EXPECT_TRUE(std::all_of(samples.begin() + static_cast<std::ptrdiff_t>(c.recorded),
                                    samples.end(), [](float x) { return x == 0.0f; }));
        }
    }
}

TEST_F(RecordingManagerTest, RecordsSixteenKilohertzSamplesForOneBindingAtATime) {
    auto manager = test_.manager();
    EXPECT_FALSE(manager->stream_open());
    ASSERT_TRUE(manager->try_start_recording("first").has_value());
    EXPECT_TRUE(manager->is_recording());
    // A refused start must leave the running recording alone, hence the check after the next step
    // that it still runs.
    EXPECT_EQ(manager->try_start_recording("second"),
              std::unexpected(std::string("Already recording")));
    // The binding that started a recording is the one that can stop it; another gets no value and
    // ends nothing.
    EXPECT_FALSE(manager->stop_recording("second").has_value());
    EXPECT_TRUE(manager->is_recording());
    // The snapshot's answer shows that the start has been handled. Sound pushed before that could
    // be missing from the recording.
    ASSERT_TRUE(manager->snapshot_recording(std::nullopt).has_value());
    test_.speak(1.5);
    const auto samples = manager->stop_recording("first");
    ASSERT_TRUE(samples.has_value());
    // 1.5 s at 16 kHz is 24000 samples; the margin of 600 is 37.5 ms.
    EXPECT_NEAR(static_cast<double>(samples->samples.size()), 24000.0, 600.0);
    EXPECT_FALSE(manager->is_recording());
    EXPECT_FALSE(manager->stop_recording("first").has_value());

    // 0.25 s is about 4000 samples, so the result is padded to 20000. Index 2000 lies inside the
    // tone, the last index inside the padding.
    const auto short_one = record(*manager, 0.25);
    ASSERT_EQ(short_one.size(), 20000u);
    EXPECT_GT(std::abs(short_one[2000]), 0.0f);
    EXPECT_EQ(short_one.back(), 0.0f);

    ASSERT_TRUE(manager->try_start_recording("first").has_value());
    test_.speak(0.3);
    manager->cancel_recording();
    EXPECT_FALSE(manager->is_recording());
    EXPECT_FALSE(manager->stop_recording("first").has_value()) << "a cancelled recording is gone";
    // A different binding can start right after a cancel, so the cancelled one no longer holds the
    // manager.
    EXPECT_TRUE(manager->try_start_recording("second").has_value());
}

TEST_F(RecordingManagerTest, SnapshotsCopyTheTailOfTheRunningRecording) {
    auto manager = test_.manager();
    EXPECT_FALSE(manager->snapshot_recording(16000).has_value()) << "no recording";
    ASSERT_TRUE(manager->try_start_recording("dictate").has_value());
    // Asking for 0 samples copies no audio but still reports the total, which makes it a cheap way
    // to wait for the start.
    ASSERT_TRUE(manager->snapshot_recording(0).has_value());
    test_.speak(2.5);
    // Once every pushed buffer is taken in, the total stops growing.
    std::size_t total = 0;
    // exchange stores the new total and returns the old one, so the condition holds only when two
    // readings 100 ms apart agree. The floor of 38400, which is 2.4 s of the 2.5 s spoken, keeps
    // an early pause at 0 from passing as the end.
    ASSERT_TRUE(eventually([&] {
        std::this_thread::sleep_for(100ms);
        const std::size_t now = manager->snapshot_recording(0)->second;
        return std::exchange(total, now) == now && now >= 38400;
    }));
    const auto snapshot = manager->snapshot_recording(16000);
    ASSERT_TRUE(snapshot.has_value());
    // The first member is the copied tail, limited to the 16000 samples asked for; the second is
    // the length of the whole recording.
    EXPECT_EQ(snapshot->first.size(), 16000u);
    EXPECT_GE(snapshot->second, 38400u);
    // Without a limit the copy covers the whole recording, so its size equals the total. This
    // needs the total to have settled, or the two calls could see different lengths.
    EXPECT_EQ(manager->snapshot_recording(std::nullopt)->first.size(), snapshot->second);
}

TEST_F(RecordingManagerTest, OnDemandStreamClosesTenSecondsAfterTheLastRecording) {
    test::LogCapture logs;
    auto manager = test_.manager();
    record(*manager, 0.1);
    EXPECT_TRUE(manager->stream_open());
    // Only the test clock moves here. Five seconds is half the linger, so the stream is still open
    // for the next recording.
    test_.clock->advance(5s);
    record(*manager, 0.1);  // epoch 2, within the linger: the stream is reused
    EXPECT_EQ(test_.host->input_streams_built(kMic), 1u);

    // The linger counts from the end of the second recording: 9.9 s leaves the stream open, and
    // the further 100 ms completes the ten seconds. Counted from the first recording it would have
    // run out already, at 14.9 s.
    test_.clock->advance(9900ms);
    // A real pause, which gives a close that came too early the time to happen before the check.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(manager->stream_open());
    test_.clock->advance(100ms);
    ASSERT_TRUE(eventually([&] { return !manager->stream_open(); }));
    EXPECT_EQ(test_.host->running_input_streams(kMic), 0u);
    // The epoch in the message belongs to the second recording, and the count of 1 shows that the
    // close left over from the first did not log one for it.
    EXPECT_EQ(logs.count(log::Level::Debug, "Microphone stream stopped for epoch 2"), 1u);

    record(*manager, 0.1);
    EXPECT_EQ(test_.host->input_streams_built(kMic), 2u) << "the next recording opens it again";
}

TEST_F(RecordingManagerTest, TheLingerLeavesAnAlwaysOnStreamOpen) {
    auto manager = test_.manager();
    record(*manager, 0.1);
    // The mode changes while a close from the recording is still pending. After 11 s that close is
    // overdue, and it must respect the new mode rather than the one in force when it was set up.
    ASSERT_TRUE(manager->set_microphone_mode(MicrophoneMode::AlwaysOn).has_value());
    test_.clock->advance(11s);
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(manager->stream_open());
}

TEST_F(RecordingManagerTest, AMicrophoneLostMidRecordingIsReportedOnceAndReopenedNextTime) {
    test_.change([](auto& s) { settings::field::always_on_microphone(s) = true; });
    auto manager = test_.manager();
    ASSERT_TRUE(manager->try_start_recording("dictate").has_value());
    ASSERT_TRUE(manager->snapshot_recording(0).has_value());
    test_.speak(0.5);
    // 0.5 s is 8000 samples, some of which the converter still holds back, so 7000 is a level that
    // can be reached before the device goes.
    ASSERT_TRUE(eventually([&] { return manager->snapshot_recording(0)->second > 7000; }));
    test_.host->remove_device(kMic);

    ASSERT_TRUE(test_.events->wait_for("recording-error", 1, 3s));
    // Leaves time for a repeated report to arrive; without the pause a second event could slip in
    // after the count.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(recording_errors(), 1u);
    EXPECT_EQ(last_recording_error(),
              "Microphone stopped delivering audio (" + kGone +
                  "). Stop dictation to keep what was captured; the microphone is reconnected "
                  "on the next recording.");
    // Losing the device does not end the recording. It stays active until the user stops it, so
    // that the captured part can be fetched.
    EXPECT_TRUE(manager->is_recording());
    EXPECT_EQ(manager->try_start_recording("other"),
              std::unexpected(std::string("Already recording")));
    EXPECT_EQ(test_.host->input_streams_built(kMic), 1u)
        << "a second start leaves the failed stream of the running recording alone";
    const auto kept = manager->stop_recording("dictate");
    ASSERT_TRUE(kept.has_value());
    EXPECT_GT(kept->samples.size(), 7000u) << "what was captured before the loss is kept";

    test_.host->add_device(platform::audio::headless_microphone("mic", "Built-in Microphone"));
    test_.host->set_default_input(kMic);
    // Although the mode is always-on, the lost stream is replaced by this start: the built count
    // goes from 1 to 2, and just one stream runs.
    ASSERT_TRUE(manager->try_start_recording("dictate").has_value());
    EXPECT_EQ(test_.host->input_streams_built(kMic), 2u);
    EXPECT_EQ(test_.host->running_input_streams(kMic), 1u);
}

TEST_F(RecordingManagerTest, AnAlwaysOnStreamThatFailsWhileIdleIsReopened) {
    test_.change([](auto& s) { settings::field::always_on_microphone(s) = true; });
    auto manager = test_.manager();
    ASSERT_TRUE(manager->stream_open());
    // The stream fails but its device stays connected, so reopening can succeed. In that case the
    // user is told nothing, which the error count of 0 below confirms.
    test_.host->fail_streams(kMic, "A backend-specific error has occurred: overrun");
    ASSERT_TRUE(eventually([&] { return test_.host->input_streams_built(kMic) == 2; }));
    // A built stream need not be in use yet, so the test also waits for the manager to report it
    // open and for exactly one to be running.
    ASSERT_TRUE(eventually(
        [&] { return manager->stream_open() && test_.host->running_input_streams(kMic) == 1; }));
    EXPECT_EQ(recording_errors(), 0u);

    // Now the device itself is gone and the reopening has to fail. That failure is reported, and
    // the stream ends up closed.
    test_.host->remove_device(kMic);
    ASSERT_TRUE(test_.events->wait_for("recording-error", 1, 3s));
    EXPECT_EQ(last_recording_error(),
              "Failed to reopen the always-on microphone after a stream failure: Failed to open "
              "recorder: No input device found");
    EXPECT_FALSE(manager->stream_open());
}

TEST_F(RecordingManagerTest, AnAlwaysOnStreamThatNeverOpenedIsOpenedByTheNextRecording) {
    // The device has to go before the manager is created, since creation is when the always-on
    // stream is opened. The failure is sent as an event and the manager can still be used.
    test_.host->remove_device(kMic);
    test_.change([](auto& s) { settings::field::always_on_microphone(s) = true; });
    auto manager = test_.manager();
    ASSERT_EQ(recording_errors(), 1u);
    EXPECT_EQ(last_recording_error(),
              "Failed to open always-on microphone during startup: Failed to open recorder: No "
              "input device found");

    // Without a microphone the start fails instead of recording nothing.
    EXPECT_EQ(manager->try_start_recording("dictate"),
              std::unexpected(std::string("Failed to open recorder: No input device found")));
    EXPECT_FALSE(manager->is_recording());

    test_.host->add_device(platform::audio::headless_microphone("mic", "Built-in Microphone"));
    test_.host->set_default_input(kMic);
    // 1.2 s is 19200 samples, above the padding limit, so the size reflects recorded sound. No
    // mode change or restart was needed to recover.
    EXPECT_GT(record(*manager, 1.2).size(), 18000u);
}

TEST_F(RecordingManagerTest, StoppingTheStreamDuringARecordingEndsItEmpty) {
    auto manager = test_.manager();
    ASSERT_TRUE(manager->try_start_recording("dictate").has_value());
    test_.speak(0.5);
    // Closing the stream discards the audio but leaves the binding a result to collect: the stop
    // below returns a value with no samples. After a cancel the same call returns no value at all.
    manager->stop_microphone_stream();
    EXPECT_FALSE(manager->is_recording());
    const auto samples = manager->stop_recording("dictate");
    ASSERT_TRUE(samples.has_value());
    EXPECT_TRUE(samples->samples.empty());
}

TEST_F(RecordingManagerTest, OpeningAHealthyStreamAgainOnlyLogs) {
    test::LogCapture logs;
    auto manager = test_.manager();
    ASSERT_TRUE(manager->start_microphone_stream().has_value());
    // The second call finds a working stream, so it succeeds without building another. The count
    // of one "initialized" line confirms that the opening ran once.
    ASSERT_TRUE(manager->start_microphone_stream().has_value());
    EXPECT_EQ(logs.count(log::Level::Debug, "Microphone stream already active"), 1u);
    EXPECT_EQ(test_.host->input_streams_built(kMic), 1u);
    EXPECT_EQ(logs.count(log::Level::Info, "Microphone stream initialized in"), 1u);
}

// The clamshell choice counts only with the lid closed, and if unset it gives way to the selected
// microphone. Once a name is chosen but not connected, the default is opened: with the lid closed,
// "Gone Microphone" leads to "mic", not to the selected "usb". Names are compared with case, so
// "usb microphone" finds nothing.
TEST_F(RecordingManagerTest, ChoosesTheMicrophoneByNameAndTheLid) {
    const struct {
        const char* name;
        bool lid_closed;
        std::optional<std::string> clamshell;
        std::optional<std::string> selected;
        const char* opened;
    } cases[] = {
        {"nothing chosen", false, std::nullopt, std::nullopt, "mic"},
        {"the selected one", false, "Dock Microphone", "USB Microphone", "usb"},
        {"lid closed, clamshell unset", true, std::nullopt, "USB Microphone", "usb"},
        {"lid closed, clamshell set", true, "Dock Microphone", "USB Microphone", "dock"},
        {"lid closed, clamshell not connected", true, "Gone Microphone", "USB Microphone", "mic"},
        {"selected not connected", false, std::nullopt, "Gone Microphone", "mic"},
        {"names match exactly", false, std::nullopt, "usb microphone", "mic"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new app for every row, so that streams left by one row are not counted in the next.
        TestAudioApp test;
        test.host->add_device(platform::audio::headless_microphone("usb", "USB Microphone"));
        test.host->add_device(platform::audio::headless_microphone("dock", "Dock Microphone"));
        test.lid_closed = c.lid_closed;
        test.change([&](auto& s) {
            settings::field::clamshell_microphone(s) = c.clamshell;
            settings::field::selected_microphone(s) = c.selected;
        });
        auto manager = test.manager();
        ASSERT_TRUE(manager->start_microphone_stream().has_value());
        EXPECT_EQ(test.host->running_input_streams(DeviceId{c.opened}), 1u);
    }
}

TEST_F(RecordingManagerTest, ChangingTheMicrophoneDuringARecordingWaitsForItsEnd) {
    test_.host->add_device(platform::audio::headless_microphone("usb", "USB Microphone"));
    auto manager = test_.manager();
    ASSERT_TRUE(manager->try_start_recording("dictate").has_value());
    ASSERT_TRUE(manager->snapshot_recording(0).has_value());
    test_.speak(0.6);
    test_.change([](auto& s) { settings::field::selected_microphone(s) = "USB Microphone"; });
    // The call reports success at once but only notes the wish: no stream is built on the new
    // device while the recording runs.
    ASSERT_TRUE(manager->change_input_device().has_value());
    EXPECT_TRUE(manager->is_recording());
    EXPECT_EQ(test_.host->input_streams_built(DeviceId{"usb"}), 0u);
    test_.speak(0.6);

    const auto samples = manager->stop_recording("dictate");
    ASSERT_TRUE(samples.has_value());
    // Both halves are there: 0.6 s twice is 1.2 s, or 19200 samples. Had the device changed
    // midway, the second half, spoken into "mic", would be lost.
    EXPECT_NEAR(static_cast<double>(samples->samples.size()), 19200.0, 600.0);
    // The stop carries out the postponed change, so the new device runs and the old one is
    // released without a further call.
    EXPECT_EQ(test_.host->running_input_streams(DeviceId{"usb"}), 1u);
    EXPECT_EQ(test_.host->running_input_streams(kMic), 0u);

    // While closed, the recorder is dropped and the next opening uses the new choice.
    manager->stop_microphone_stream();
    test_.change([](auto& s) { settings::field::selected_microphone(s).reset(); });
    ASSERT_TRUE(manager->change_input_device().has_value());
    EXPECT_FALSE(manager->stream_open());
    record(*manager, 0.1);
    // The first stream on this microphone was built for the opening recording, so the second
    // proves that the cleared choice led back to the default.
    EXPECT_EQ(test_.host->input_streams_built(kMic), 2u);
}

TEST_F(RecordingManagerTest, ModeSwitchesOpenOrCloseTheStream) {
    auto manager = test_.manager();
    EXPECT_EQ(manager->microphone_mode(), MicrophoneMode::OnDemand);
    ASSERT_TRUE(manager->set_microphone_mode(MicrophoneMode::AlwaysOn).has_value());
    EXPECT_TRUE(manager->stream_open());
    // Setting the mode already in force succeeds and builds no second stream.
    ASSERT_TRUE(manager->set_microphone_mode(MicrophoneMode::AlwaysOn).has_value());
    EXPECT_EQ(test_.host->input_streams_built(kMic), 1u);

    ASSERT_TRUE(manager->try_start_recording("dictate").has_value());
    ASSERT_TRUE(manager->set_microphone_mode(MicrophoneMode::OnDemand).has_value());
    EXPECT_TRUE(manager->stream_open()) << "a recording keeps its stream";
    // The stop starts the usual ten-second linger, now that the mode is on demand; the clock then
    // moves by exactly that.
    manager->stop_recording("dictate");
    test_.clock->advance(10s);
    ASSERT_TRUE(eventually([&] { return !manager->stream_open(); }));

    ASSERT_TRUE(manager->set_microphone_mode(MicrophoneMode::AlwaysOn).has_value());
    // With no recording running, leaving the always-on mode closes the stream at once, with no
    // linger and no movement of the clock.
    ASSERT_TRUE(manager->set_microphone_mode(MicrophoneMode::OnDemand).has_value());
    EXPECT_FALSE(manager->stream_open());

    test_.host->remove_device(kMic);
    EXPECT_EQ(manager->set_microphone_mode(MicrophoneMode::AlwaysOn),
              std::unexpected(std::string("Failed to open recorder: No input device found")));
    // A failed switch must not change the mode. Otherwise the manager would claim to be always-on
    // without having a stream.
    EXPECT_EQ(manager->microphone_mode(), MicrophoneMode::OnDemand);
}

TEST_F(RecordingManagerTest, RebuildingLoadsTheVoiceGateAgain) {
    auto manager = test_.manager();
    ASSERT_TRUE(manager->rebuild_recorder().has_value());
    EXPECT_EQ(test_.gates_built, 0) << "a closed stream only drops the recorder";
    // The recording creates a recorder and with it the first gate. Its stream lingers afterwards,
    // which is what makes the next rebuild act on an open stream.
    record(*manager, 0.1);
    EXPECT_EQ(test_.gates_built, 1);
    ASSERT_TRUE(manager->rebuild_recorder().has_value());
    // On an open stream the rebuild loads a new gate and opens the stream again; one running
    // stream shows that the old one was closed.
    EXPECT_EQ(test_.gates_built, 2);
    EXPECT_TRUE(manager->stream_open());
    EXPECT_EQ(test_.host->running_input_streams(kMic), 1u);
}

TEST_F(RecordingManagerTest, VoiceGateFailuresAndTheModelPathEndTheOpening) {
    // A copy whose resource lookup is replaced before each manager is created. Creation succeeds
    // every time, because the model path is first needed when the stream is opened.
    AudioApp app = test_.app();
    app.resolve_resource_path =
        [](std::string_view) -> std::expected<std::filesystem::path, std::string> {
        return std::unexpected(std::string("no resource folder"));
    };
    auto unresolved = AudioRecordingManager::create(app);
    EXPECT_EQ(unresolved->start_microphone_stream(),
              std::unexpected(std::string("Failed to resolve VAD path: no resource folder")));

    app.resolve_resource_path =
        [](std::string_view) -> std::expected<std::filesystem::path, std::string> {
        // The bytes FF and FE cannot occur in UTF-8. The path is rejected for that before any
        // attempt to load the file.
        return std::filesystem::path("/models/\xff\xfe.onnx");
    };
    auto not_utf8 = AudioRecordingManager::create(app);
    EXPECT_EQ(not_utf8->start_microphone_stream(),
              std::unexpected(std::string("VAD path contains invalid UTF-8")));

    app.resolve_resource_path =
        [](std::string_view) -> std::expected<std::filesystem::path, std::string> {
        return std::filesystem::path("/nonexistent/silero_vad_v4.onnx");
    };
    auto missing_model = AudioRecordingManager::create(app);
    const auto opened = missing_model->start_microphone_stream();
    ASSERT_FALSE(opened.has_value());
    // The beginning of the message is fixed here, as the rest depends on what loading the model
    // reports.
    EXPECT_TRUE(opened.error().starts_with("Failed to create SileroVad: ")) << opened.error();
    EXPECT_FALSE(missing_model->stream_open());
}

TEST_F(RecordingManagerTest, TheRealVoiceGateAndEnhancementRunOnTheStream) {
    // The default gate, with the model of the resource folder and the live denoiser.
    auto manager = AudioRecordingManager::create(test_.app(), {.clock = test_.clock});
    ASSERT_TRUE(manager->try_start_recording("dictate").has_value()) << "model and enhancer load";
    const auto samples = manager->stop_recording("dictate");
    ASSERT_TRUE(samples.has_value());
    // Nothing was spoken, so the gate lets nothing through. The result remains empty because
    // padding does not apply to a recording of length 0.
    EXPECT_TRUE(samples->samples.empty()) << "silence is not speech";
}

TEST_F(RecordingManagerTest, LevelsOfTheOpenStreamReachTheWindows) {
    auto manager = test_.manager();
    ASSERT_TRUE(manager->start_microphone_stream().has_value());
    // No recording is started: levels come from the open stream alone, as a preview needs them.
    test_.speak(0.2);
    ASSERT_TRUE(test_.events->wait_for("mic-level", 1, 2s));
    const auto levels = test_.events->payloads("mic-level").front();
    ASSERT_TRUE(levels.is_array());
    EXPECT_EQ(levels.size(), 16u);
}

// The 16-bit samples of a WAV file, after finishing a copy of it as the next start would.
std::vector<std::int16_t> samples_left_in(const std::filesystem::path& file,
                                          const std::filesystem::path& copy) {
    // Repairing changes the file, and the original may still be written to, so the work is done on
    // a copy. Overwriting allows the same target name to be used again.
    std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
    EXPECT_TRUE(repair_torn_pcm16_wav(copy));
    auto reader = WavReader::open_file(copy);
    EXPECT_TRUE(reader) << reader.error();
    // If the reader could not be opened the vector is empty, so a failed reading ends in a failed
    // comparison and not in a crash.
    std::vector<std::int16_t> samples(reader ? reader->total_samples() : 0);
    if (reader) {
        EXPECT_EQ(reader->read_int16(samples), samples.size());
    }
    return samples;
}

// Goes through pcm16_sample, so rounding matches and the samples from disk can be compared for
// equality instead of closeness.
std::vector<std::int16_t> as_pcm16(std::span<const float> samples) {
    std::vector<std::int16_t> out;
    for (const float sample : samples)
        out.push_back(pcm16_sample(sample));
    return out;
}

TEST_F(RecordingManagerTest, ARecordingIsOnDiskWhileItIsMadeAndLeavesWithItsStop) {
    const auto folder = test_.home.root() / "unfinished";
    std::filesystem::create_directories(folder);
    // The folder has to be in place before the manager is created, since the manager takes its app
    // from the fixture then.
    test_.unfinished = UnfinishedRecordings::open(folder);
    auto manager = test_.manager();
    ASSERT_TRUE(manager->try_start_recording("dictate").has_value());
    ASSERT_TRUE(manager->snapshot_recording(0).has_value());
    test_.speak(1.5);
    // The converter holds back the last 0.1 s until the stop.
    ASSERT_TRUE(eventually([&] { return manager->snapshot_recording(0)->second >= 22400; }));
    const auto so_far = manager->snapshot_recording(std::nullopt)->first;

    // What a kill now would leave behind: all but the last tenth of a second, sample for sample.
    std::vector<std::filesystem::path> files(std::filesystem::directory_iterator(folder), {});
    ASSERT_EQ(files.size(), 1u);
    const auto left = samples_left_in(files[0], test_.home.root() / "left.wav");
    // 1600 samples are 0.1 s, the most the disk may lag behind memory. The ASSERT on the upper
    // bound must come before the comparison, because first() with a count beyond the span's size
    // is undefined.
    EXPECT_GE(left.size() + 1600, so_far.size());
    ASSERT_LE(left.size(), so_far.size());
    EXPECT_EQ(left, as_pcm16(std::span(so_far).first(left.size())));

    auto stopped = manager->stop_recording("dictate");
    // The stop hands over the file along with the samples. It stays on disk until the receiver
    // calls remove, so the audio outlives the recording until it has been dealt with.
    ASSERT_TRUE(stopped && stopped->file);
    EXPECT_EQ(stopped->file->path(), files[0]);
    // By now the file also holds the tail that the converter had kept back, so the whole of it is
    // compared and no lag is allowed.
    EXPECT_EQ(samples_left_in(files[0], test_.home.root() / "stopped.wav"),
              as_pcm16(stopped->samples));
    stopped->file->remove();
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    ASSERT_TRUE(manager->try_start_recording("dictate").has_value());
    test_.speak(0.3);
    manager->cancel_recording();
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << "a cancelled recording leaves no file";
}

TEST(MicLevel, SendsAtMostOneVectorEvery32Milliseconds) {
    auto events = std::make_shared<test::EventRecorder>();
    MicLevelEmitter emitter(events);
    // The loop takes far less than 32 ms, so the first vector goes out and the other 19 are
    // dropped.
    for (int i = 0; i < 20; ++i) {
        emitter.emit(std::vector<float>(16, 0.5f));
    }
    EXPECT_EQ(events->count("mic-level"), 1u);
    // 40 ms is longer than the interval, so the next vector may pass. The final check finds 0.25,
    // not 0.5: dropped levels are not queued for later.
    std::this_thread::sleep_for(40ms);
    emitter.emit(std::vector<float>(16, 0.25f));
    ASSERT_EQ(events->count("mic-level"), 2u);
    EXPECT_EQ(events->payloads("mic-level").back(), nlohmann::json(std::vector<float>(16, 0.25f)));
}

// The pages get JSON: a level that is no number goes out as null, and an empty batch goes out.
TEST(MicLevel, LevelsThatAreNotFiniteGoOutAsNullAndAnEmptyBatchGoesOut) {
    auto events = std::make_shared<test::EventRecorder>();
    MicLevelEmitter emitter(events);
    emitter.emit({0.25f, std::nanf(""), INFINITY});
    // Without this pause the empty batch would fall within the interval and be dropped for its
    // timing, which says nothing about its being empty.
    std::this_thread::sleep_for(40ms);
    emitter.emit({});
    const auto sent = events->payloads("mic-level");
    ASSERT_EQ(sent.size(), 2u);
    // The text is compared because null appears when the JSON is written out. 0.25 is exact in
    // binary, so it prints without extra digits.
    EXPECT_EQ(sent[0].dump(), "[0.25,null,null]");
    // An empty batch must arrive as an empty array and not as null, so a page can go through it
    // like any other.
    EXPECT_EQ(sent[1], nlohmann::json::array());
}

}  // namespace
}  // namespace wim_dax::audio_toolkit::recording
