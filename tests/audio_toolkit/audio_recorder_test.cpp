/*
 * Runs AudioRecorder against headless devices, from choosing a stream configuration to handing
 * back 16 kHz mono samples. A test adds devices to the host, opens the recorder, and pushes
 * samples in as a sound server would; the recorder's worker answers start, snapshot and stop.
 * Failures to open come back as the result of the call, while errors of a running stream arrive
 * later through the callback in RecorderConfig. That callback can run on another thread, so the
 * fixture guards what it collects with a mutex.
 */
#include "audio_toolkit/audio_recorder.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <thread>

#include <gtest/gtest.h>

#include "audio_toolkit/capture_callbacks.h"
#include "platform/audio/headless_audio_host.h"
#include "support/log_capture.h"
#include "test_signals.h"

namespace wim_dax::audio_toolkit {
namespace {

using namespace std::chrono_literals;
using platform::audio::ConfigRange;
using platform::audio::DeviceId;
using platform::audio::HeadlessDevice;
using platform::audio::SampleFormat;
using platform::audio::StreamConfig;

// The same id as the "mic" given to headless_microphone, so opening the device and asking the host
// about its streams mean the same one.
const DeviceId kMic{"mic"};

// Stereo 16-bit frames of a tone at `rate`, both channels alike.
std::vector<std::int16_t> stereo_tone(double hz, double seconds, unsigned rate) {
    std::vector<std::int16_t> out;
    for (const float x : audio_test::tone(hz, seconds, rate)) {
        // A sample of 0.5 becomes 16384: 0.5 times 32767 is 16383.5, and lround rounds halves away
        // from zero.
        const auto s = static_cast<std::int16_t>(std::lround(x * 32767.0f));
        // Left and right of one frame get the same value, so averaging them later gives the tone
        // back at its own level.
        out.push_back(s);
        out.push_back(s);
    }
    return out;
}

class AudioRecorderTest : public testing::Test {
protected:
    // The callback keeps a pointer to the fixture, so a recorder made with this configuration must
    // be gone before the fixture is. The tests ensure that by keeping recorders as locals.
    RecorderConfig config() {
        return {.stream_error_callback = [this](std::string text) {
            std::lock_guard lock(mutex_);
            errors_.push_back(std::move(text));
            changed_.notify_all();
        }};
    }

    // Waits up to 5 s for a first error, then `settle` longer for unwanted further ones, and
    // returns a copy of what has come in. Without an error the list comes back empty.
    std::vector<std::string> errors_after(std::chrono::milliseconds settle) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 5s, [&] { return !errors_.empty(); });
        // The callback needs this mutex to add an error. Sleeping with it held would keep a second
        // error out of the list and hide the very repetition the caller looks for.
        lock.unlock();
        std::this_thread::sleep_for(settle);
        lock.lock();
        return errors_;
    }

    std::shared_ptr<platform::audio::HeadlessAudioHost> host_ =
        std::make_shared<platform::audio::HeadlessAudioHost>();
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> errors_;
};

TEST_F(AudioRecorderTest, OpensAtSixteenKilohertzInTheBestFormatOrTheDefaultConfiguration) {
    const StreamConfig stereo_48k{2, 48000, SampleFormat::F32};
    // A range that covers 16 kHz is opened at 16000 with its own channel count, the better sample
    // format winning and the earlier range on a tie. When none covers it, the device's default
    // configuration is taken whole, as with 22050 to 48000 and 8000 to 11025.
    const struct {
        const char* name;
        // An error here is a device whose ranges cannot be listed. Opening then fails, even though
        // the case has a usable default configuration.
        std::expected<std::vector<ConfigRange>, std::string> ranges;
        std::expected<StreamConfig, std::string> default_config;
        // Either the configuration the stream must be built with or the exact error text. The I24
        // case fails rather than falling back to the default, because its range does cover 16 kHz.
        std::expected<StreamConfig, std::string> opened;
    } cases[] = {
        {"float beats a 16-bit range listed first",
         std::vector<ConfigRange>{{1, 8000, 48000, SampleFormat::I16},
                                  {2, 8000, 48000, SampleFormat::F32}},
         stereo_48k, StreamConfig{2, 16000, SampleFormat::F32}},
        {"the first of equal scores",
         std::vector<ConfigRange>{{1, 8000, 48000, SampleFormat::I16},
                                  {2, 8000, 48000, SampleFormat::I16}},
         stereo_48k, StreamConfig{1, 16000, SampleFormat::I16}},
        {"32-bit integers beat 8-bit ones",
         std::vector<ConfigRange>{{1, 8000, 48000, SampleFormat::U8},
                                  {1, 16000, 16000, SampleFormat::I32}},
         stereo_48k, StreamConfig{1, 16000, SampleFormat::I32}},
        {"no range covers 16 kHz",
         std::vector<ConfigRange>{{2, 22050, 48000, SampleFormat::F32},
                                  {1, 8000, 11025, SampleFormat::I16}},
         stereo_48k, stereo_48k},
        {"a 16 kHz range in a format that is not streamed",
         std::vector<ConfigRange>{{1, 8000, 48000, SampleFormat::I24}}, stereo_48k,
         std::unexpected("Unsupported sample format: I24")},
        {"ranges that cannot be listed", std::unexpected("Invalid argument passed to the backend."),
         stereo_48k,
         std::unexpected("Failed to fetch preferred config: Invalid argument passed to the "
                         "backend.")},
        {"no range and no default configuration",
         std::vector<ConfigRange>{{2, 44100, 48000, SampleFormat::F32}},
         std::unexpected("The requested stream type is not supported by the device."),
         std::unexpected("Failed to fetch preferred config: The requested stream type is not "
                         "supported by the device.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A host of its own for each case keeps last_input_config from reporting a stream that an
        // earlier case built.
        auto host = std::make_shared<platform::audio::HeadlessAudioHost>();
        host->add_device({.id = kMic,
                          .name = "Mic",
                          .input_ranges = c.ranges,
                          .default_input = c.default_config});
        AudioRecorder recorder(host, config());
        const auto opened = recorder.open(kMic);
        if (c.opened) {
            ASSERT_TRUE(opened.has_value()) << opened.error();
            EXPECT_EQ(host->last_input_config(kMic), *c.opened);
        } else {
            ASSERT_FALSE(opened.has_value());
            EXPECT_EQ(opened.error(), c.opened.error());
        }
    }
}

TEST_F(AudioRecorderTest, RecordsSixteenKilohertzMonoFromAStereoDeviceAtItsOwnRate) {
    // The ranges start at 44100, so the recorder has to take the 48 kHz stereo default and do the
    // resampling and mixing itself.
    host_->add_device(
        {.id = kMic,
         .name = "Stereo Mic",
         .input_ranges = std::vector<ConfigRange>{{2, 44100, 48000, SampleFormat::I16}},
         .default_input = StreamConfig{2, 48000, SampleFormat::I16}});
    AudioRecorder recorder(host_, config());
    ASSERT_TRUE(recorder.open(kMic).has_value());
    EXPECT_EQ(host_->last_input_config(kMic), (StreamConfig{2, 48000, SampleFormat::I16}));
    ASSERT_TRUE(recorder.start().has_value());
    ASSERT_TRUE(recorder.snapshot(std::nullopt).has_value());  // the start has been served

    const auto tone = stereo_tone(440.0, 1.0, 48000);
    // The tone has 96000 values for 48000 frames. Steps of 960 values are 480 frames or 10 ms
    // each, and being even they never split a frame between two pushes.
    for (std::size_t at = 0; at < tone.size(); at += 960) {
        host_->push_samples<std::int16_t>(kMic, std::span(tone).subspan(at, 960));
    }
    const auto recording = recorder.stop();
    ASSERT_TRUE(recording.has_value()) << recording.error();
    // One second is 16000 samples at the output rate. The bounds leave room for what resampling
    // and filling up the last frame take away or add.
    EXPECT_GE(recording->size(), 15'500u);
    EXPECT_LE(recording->size(), 17'000u);
    // Samples 4000 to 12000 are the middle half second, clear of the edges where the tone starts
    // and ends.
    const std::span<const float> middle(recording->data() + 4000, 8000);
    // A sine with a peak of 0.5 has an RMS of about 0.354. Adding the two equal channels instead
    // of averaging them would give twice that.
    EXPECT_NEAR(audio_test::rms(middle), 0.5 / std::numbers::sqrt2, 0.03);
}

TEST_F(AudioRecorderTest, OpenFailuresReachTheCallerAndAreLoggedOnce) {
    const std::string unsupported =
        "The requested stream configuration is not supported by the device.";
    const struct {
        const char* name;
        // The two errors strike at different steps, building the stream and starting it. Texts
        // that speak of refused access are replaced by kMicrophonePermissionText in both; others
        // keep their wording behind a prefix that names the step.
        std::optional<std::string> build_error;
        std::optional<std::string> start_error;
        std::string expected;
    } cases[] = {
        {"a refused build", "Permission DENIED by the sound server", std::nullopt,
         std::string(kMicrophonePermissionText)},
        {"a refused start", std::nullopt, "error 0x80070005",
         std::string(kMicrophonePermissionText)},
        {"an unsupported configuration", unsupported, std::nullopt,
         "Failed to build input stream: " + unsupported},
        {"a start on a vanished device", std::nullopt,
         "the device associated with the stream is no longer available",
         "Failed to start microphone stream: the device associated with the stream is no longer "
         "available"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture logs;
        auto host = std::make_shared<platform::audio::HeadlessAudioHost>();
        auto device = platform::audio::headless_microphone("mic", "Mic");
        device.build_error = c.build_error;
        device.start_error = c.start_error;
        host->add_device(device);
        AudioRecorder recorder(host, config());
        const auto opened = recorder.open(kMic);
        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error(), c.expected);
        // The caller gets the same text that is logged, so a second log entry on the way up would
        // report one failure twice.
        EXPECT_EQ(logs.count(log::Level::Error, c.expected), 1u);
        EXPECT_FALSE(recorder.is_open());
    }
}

TEST_F(AudioRecorderTest, WithoutADefaultInputThereIsNoDevice) {
    // The fixture's host has no devices yet, so asking for the default input with nullopt finds
    // none.
    AudioRecorder recorder(host_, config());
    const auto opened = recorder.open(std::nullopt);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), "No input device found");
}

TEST_F(AudioRecorderTest, OpeningTwiceKeepsTheFirstWorkerAndDevice) {
    host_->add_device(platform::audio::headless_microphone("mic", "Mic"));
    host_->add_device(platform::audio::headless_microphone("other", "Other"));
    host_->set_default_input(kMic);
    AudioRecorder recorder(host_, config());
    ASSERT_TRUE(recorder.open(std::nullopt).has_value());
    // The second call succeeds but changes nothing: the other device never gets a stream, and the
    // recorder still names the first.
    ASSERT_TRUE(recorder.open(DeviceId{"other"}).has_value());
    EXPECT_EQ(recorder.device(), kMic);
    EXPECT_EQ(host_->input_streams_built(kMic), 1u);
    EXPECT_EQ(host_->input_streams_built(DeviceId{"other"}), 0u);
    recorder.close();
    // input_streams_built counts streams ever made, so it cannot show that close ended one; the
    // number still running can.
    EXPECT_EQ(host_->running_input_streams(kMic), 0u);
    EXPECT_FALSE(recorder.device().has_value());
}

TEST_F(AudioRecorderTest, AClosedRecorderStartsStopsAndClosesWithoutEffect) {
    AudioRecorder recorder(host_, config());
    // Without an open stream these calls succeed with empty results, so callers need not check
    // is_open first. The repeated close below must be harmless too.
    EXPECT_TRUE(recorder.start().has_value());
    const auto stopped = recorder.stop();
    ASSERT_TRUE(stopped.has_value());
    EXPECT_TRUE(stopped->empty());
    EXPECT_EQ(recorder.snapshot(16000).value(), RecordingSnapshot{});
    recorder.close();
    recorder.close();
}

TEST_F(AudioRecorderTest, AnUnpluggedDeviceIsReportedOnceAndTheLoopKeepsServing) {
    test::LogCapture logs;
    host_->add_device(platform::audio::headless_microphone("mic", "Mic"));
    AudioRecorder recorder(host_, config());
    ASSERT_TRUE(recorder.open(kMic).has_value());
    host_->remove_device(kMic);
    const std::string gone(platform::audio::kDeviceGoneText);
    // The first report ends the wait, and the 150 ms after it give a repeated report time to show
    // up.
    EXPECT_EQ(errors_after(150ms), std::vector<std::string>{gone});
    EXPECT_EQ(logs.count(log::Level::Error, "Microphone stream error: " + gone), 1u);
    // An answer to stop proves that the worker outlived its stream; had it ended with the device,
    // the request would go unanswered.
    EXPECT_TRUE(recorder.stop().has_value());
}

}  // namespace
}  // namespace wim_dax::audio_toolkit
