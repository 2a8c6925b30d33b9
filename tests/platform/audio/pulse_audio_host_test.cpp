/*
 * Runs PulseAudioHost against a PulseAudio daemon that the fixture brings up in a temporary home,
 * and skips when that daemon is not ready. What plays into the test sink can be recorded on the
 * test microphone, so output and input streams check each other, while pactl gives a second view
 * of volume and mute and takes devices away. Stream callbacks put samples and errors into a
 * Capture under its mutex, and the test waits there for them. The last test does without the
 * fixture and points the host at a missing socket.
 */
#include "platform/audio/pulse_audio_host.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <thread>

#include <gtest/gtest.h>

#include "support/pulse_daemon.h"
#include "support/temp_home.h"

namespace wim_dax::platform::audio {
namespace {

using namespace std::chrono_literals;

// An id is "sink:" or "source:" followed by the server's own name, so pactl knows this device as
// "test".
const DeviceId kTestSink{"sink:test"};
const DeviceId kSpareSink{"sink:spare"};
const DeviceId kMic{"source:mic"};

class PulseAudioHostTest : public testing::Test {
protected:
    void SetUp() override {
        if (!daemon_.ready()) {
            GTEST_SKIP() << "PulseAudio is not available: " << daemon_.failure();
        }
    }

    // Uses EXPECT because ASSERT cannot return from a function with a result; on failure the
    // output still goes back to the caller.
    std::string pactl_output(const std::vector<std::string>& args) {
        const auto result = daemon_.pactl(args);
        EXPECT_EQ(result.exit_code, 0) << result.output;
        return result.output;
    }

    // The order matters: the daemon needs the home, and members are destroyed in reverse, so the
    // host is gone before its server and the server before its directory.
    test::TempHome home_;
    test::PulseDaemon daemon_{home_};
    PulseAudioHost host_;
};

// Collects what an input stream delivers and the errors it reports.
struct Capture {
    // Guards samples and errors. The callbacks hold a pointer to this object, so a Capture has to
    // be declared before the stream that uses it.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<float> samples;
    std::vector<std::string> errors;

    InputDataCallback data() {
        return [this](std::span<const std::byte> bytes) {
            std::lock_guard lock(mutex);
            // Reads the bytes as 32-bit floats, which suits the F32 stream; the tests with I16
            // streams look at errors and at whether anything arrived, not at sample values.
            const auto* first = reinterpret_cast<const float*>(bytes.data());
            samples.insert(samples.end(), first, first + bytes.size() / sizeof(float));
            changed.notify_all();
        };
    }
    StreamErrorCallback error() {
        return [this](std::string text) {
            std::lock_guard lock(mutex);
            errors.push_back(std::move(text));
            changed.notify_all();
        };
    }
    // The condition runs with the mutex held, so it may read samples and errors but must not lock
    // again. Gives false if it still does not hold when the limit passes.
    template <typename Done>
    bool wait(Done done, std::chrono::milliseconds limit = 5s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, done);
    }
};

TEST_F(PulseAudioHostTest, ListsSinksThenSourcesWithoutMonitorsNamedByDescription) {
    const auto devices = host_.devices();
    ASSERT_TRUE(devices.has_value()) << devices.error();
    ASSERT_EQ(*devices, (std::vector<DeviceId>{kTestSink, kSpareSink, kMic}));

    const std::vector<std::string> names = {"Test Output", "Spare Output", "Test Microphone"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(host_.device_name((*devices)[i]).value_or("?"), names[i]);
    }
    // value() throws on an error, so asking for the wrong direction has to succeed with an empty
    // list.
    EXPECT_TRUE(host_.supported_input_configs(kTestSink).value().empty());
    EXPECT_FALSE(host_.supported_output_configs(kTestSink).value().empty());
    EXPECT_TRUE(host_.supported_output_configs(kMic).value().empty());
    const auto ranges = host_.supported_input_configs(kMic).value();
    ASSERT_FALSE(ranges.empty());
    EXPECT_EQ(ranges.front().format, SampleFormat::F32);
    EXPECT_EQ(ranges.front().channels, 1);
    EXPECT_LE(ranges.front().min_rate, 16000u);
    EXPECT_GE(ranges.front().max_rate, 16000u);

    EXPECT_EQ(host_.default_input_device(), kMic);
    EXPECT_EQ(host_.default_output_device(), kTestSink);
    EXPECT_EQ(host_.default_output_config(kTestSink).value(),
              (StreamConfig{2, 48000, SampleFormat::I16}));
}

TEST_F(PulseAudioHostTest, RecordsOnTheMicrophoneWhatPlaysIntoTheSink) {
    // Kept outside the callback so that the sine goes on smoothly from one buffer to the next, and
    // declared before the stream that refers to it.
    double phase = 0.0;
    auto output = host_.build_output_stream(
        kTestSink, {2, 48000, SampleFormat::F32},
        [&phase](std::span<float> out) {
            // Samples are interleaved left and right, so one step fills a frame with the same
            // value on both channels.
            for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
                out[i] = out[i + 1] = 0.5f * static_cast<float>(std::sin(phase));
                phase += 2.0 * std::numbers::pi * 440.0 / 48000.0;
            }
        },
        [](std::string) {});
    ASSERT_TRUE(output.has_value()) << output.error();
    ASSERT_TRUE((*output)->play().has_value());

    Capture capture;
    auto input = host_.build_input_stream(kMic, {1, 16000, SampleFormat::F32}, capture.data(),
                                          capture.error());
    ASSERT_TRUE(input.has_value()) << input.error();
    ASSERT_TRUE((*input)->play().has_value());
    // 16000 mono samples at 16000 Hz are one second of sound.
    ASSERT_TRUE(capture.wait([&] { return capture.samples.size() >= 16000; }));
    // Ends the stream first, because the samples are read below without the lock and a further
    // delivery could move the vector's storage under the span.
    input->reset();

    // The last half second is well inside the played tone.
    const std::span<const float> tail(capture.samples.end() - 8000, capture.samples.end());
    double energy = 0.0;
    for (const float x : tail) {
        energy += static_cast<double>(x) * x;
    }
    // A sine of amplitude 0.5 has a root mean square of 0.5 / sqrt(2), about 0.35; silence would
    // give 0.
    EXPECT_GT(std::sqrt(energy / tail.size()), 0.2);
    EXPECT_TRUE(capture.errors.empty());
}

TEST_F(PulseAudioHostTest, VolumeElementsAndMuteAreTheDefaultSinks) {
    const auto device = host_.default_output_volume_device();
    ASSERT_TRUE(device.has_value());
    // Element 0 sets the whole sink, and 1 and 2 are its two channels, so 3 does not exist.
    EXPECT_TRUE(host_.has_volume_element(*device, 0));
    EXPECT_TRUE(host_.has_volume_element(*device, 2));
    EXPECT_FALSE(host_.has_volume_element(*device, 3));
    EXPECT_FLOAT_EQ(host_.volume_scalar(*device, 0).value(), 1.0f);

    ASSERT_TRUE(host_.set_volume_scalar(*device, 0, 0.5f).has_value());
    EXPECT_NE(pactl_output({"get-sink-volume", "test"}).find("50%"), std::string::npos);
    ASSERT_TRUE(host_.set_volume_scalar(*device, 2, 0.25f).has_value());
    EXPECT_NEAR(host_.volume_scalar(*device, 1).value(), 0.5f, 1e-4);
    EXPECT_NEAR(host_.volume_scalar(*device, 2).value(), 0.25f, 1e-4);
    // With the channels at 0.5 and 0.25, element 0 reads 0.5 and not their mean, 0.375.
    EXPECT_NEAR(host_.volume_scalar(*device, 0).value(), 0.5f, 1e-4);

    EXPECT_EQ(host_.output_muted(), false);
    ASSERT_TRUE(host_.set_output_muted(true).has_value());
    EXPECT_NE(pactl_output({"get-sink-mute", "test"}).find("yes"), std::string::npos);
    EXPECT_EQ(host_.output_muted(), true);
}

TEST_F(PulseAudioHostTest, SourceThatGoesAwayFailsItsStreamAsGone) {
    Capture capture;
    auto input = host_.build_input_stream(kMic, {1, 16000, SampleFormat::I16}, capture.data(),
                                          capture.error());
    ASSERT_TRUE(input.has_value()) << input.error();
    ASSERT_TRUE((*input)->play().has_value());

    // The microphone is a remapped source, so unloading the module removes it while the stream
    // runs.
    pactl_output({"unload-module", "module-remap-source"});
    ASSERT_TRUE(capture.wait([&] { return !capture.errors.empty(); }));
    // Leaves time for a second report, so the comparison below also checks that the loss is told
    // once.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(capture.errors, std::vector<std::string>{std::string(kDeviceGoneText)});

    auto again = host_.build_input_stream(kMic, {1, 16000, SampleFormat::I16}, capture.data(),
                                          capture.error());
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), kDeviceGoneText);
}

// The server stops while the streams run, as at the end of a session: each stream says so once,
// the host's questions fail with the server's text, and the streams end without a word more.
TEST_F(PulseAudioHostTest, ServerThatStopsFailsTheRunningStreamsWithASentence) {
    Capture recorded;
    auto input = host_.build_input_stream(kMic, {1, 16000, SampleFormat::I16}, recorded.data(),
                                          recorded.error());
    ASSERT_TRUE(input.has_value()) << input.error();
    ASSERT_TRUE((*input)->play().has_value());
    Capture played;
    auto output = host_.build_output_stream(
        kTestSink, {2, 48000, SampleFormat::F32},
        [](std::span<float> out) { std::ranges::fill(out, 0.0f); }, played.error());
    ASSERT_TRUE(output.has_value()) << output.error();
    ASSERT_TRUE((*output)->play().has_value());
    // Makes sure that sound was really flowing before the server is stopped.
    ASSERT_TRUE(recorded.wait([&] { return !recorded.samples.empty(); }));

    daemon_.stop();
    for (Capture* stream : {&recorded, &played}) {
        ASSERT_TRUE(stream->wait([&] { return !stream->errors.empty(); }, 30s));
        // The streams still exist here, so their callbacks could run at the same time.
        std::lock_guard lock(stream->mutex);
        ASSERT_EQ(stream->errors.size(), 1u);
        EXPECT_FALSE(stream->errors.front().empty());
    }
    const auto devices = host_.devices();
    ASSERT_FALSE(devices.has_value());
    EXPECT_FALSE(devices.error().empty());
    // The counts after this show that ending a failed stream adds no error of its own.
    input->reset();
    output->reset();
    EXPECT_EQ(recorded.errors.size(), 1u);
    EXPECT_EQ(played.errors.size(), 1u);
}

TEST(PulseAudioHostWithoutServer, FailsWithTheServersText) {
    test::TempHome home;
    // Set before the host is built, so that it meets a socket path where nothing listens.
    home.set_env("PULSE_SERVER", "unix:" + (home.runtime_dir() / "missing").string());
    PulseAudioHost host;
    const auto devices = host.devices();
    ASSERT_FALSE(devices.has_value());
    EXPECT_TRUE(devices.error().starts_with("A backend-specific error has occurred: "))
        << devices.error();
    EXPECT_FALSE(host.default_input_device().has_value());
}

}  // namespace
}  // namespace wim_dax::platform::audio
