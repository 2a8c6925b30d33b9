/*
 * Plays sound files through a headless audio host and checks what the simulated devices received,
 * which log lines appeared and how the call ended. Fixtures are tones made by ffmpeg and cached,
 * and the host records the rendered samples and counts the streams built and still running. The
 * call under test blocks until the sound has played, the stop flag is set or something fails, so
 * tests that interrupt it do so from a second thread. Timed tests set the output speed themselves.
 */
#include "audio_toolkit/playback/audio_playback.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/audio/headless_audio_host.h"
#include "support/fixture_cache.h"
#include "support/log_capture.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace wim_dax::audio_toolkit::playback {
namespace {

using namespace std::chrono_literals;
using platform::audio::DeviceId;

// Ids are lower case while the display names added below are capitalised, so a lookup that wrongly
// used ids, or ignored case, would find "headphones".
const DeviceId kSpeakers{"speakers"};
const DeviceId kHeadphones{"headphones"};

// A 440 Hz tone of amplitude 0.5, encoded by ffmpeg with these output options.
std::filesystem::path tone_file(double seconds, const std::vector<std::string>& codec,
                                const std::string& extension) {
    // The codec options belong in the key because several fixtures share duration and extension:
    // 16-bit, float and MP3 data are all stored as .wav.
    std::string key = std::to_string(seconds) + extension;
    for (const auto& option : codec) {
        key += " " + option;
    }
    return test::cached_fixture("playback", key, extension, [&](const std::filesystem::path& out) {
        std::vector<std::string> argv = {
            "ffmpeg",    "-nostdin",
            "-loglevel", "error",
            "-f",        "lavfi",
            "-i",        "aevalsrc=0.5*sin(2*PI*440*t):s=44100:d=" + std::to_string(seconds)};
        // ffmpeg applies options to the next file named, so these must stand between the input and
        // the output path.
        argv.insert(argv.end(), codec.begin(), codec.end());
        argv.push_back(out.string());
        const auto made = test::run_process(argv);
        // ASSERT_EQ returns from the enclosing function, here the lambda, which therefore has to
        // return void. The caller goes on after the failure is recorded.
        ASSERT_EQ(made.exit_code, 0) << made.output;
    });
}

std::filesystem::path wav_tone(double seconds) {
    return tone_file(seconds, {"-f", "wav", "-c:a", "pcm_s16le"}, ".wav");
}

// Frames of the left channel louder than silence.
std::vector<float> left_channel(const std::vector<float>& stereo) {
    // Takes the even indices of interleaved stereo, quiet samples included, so the result has one
    // value per frame.
    std::vector<float> left;
    for (std::size_t i = 0; i < stereo.size(); i += 2) {
        left.push_back(stereo[i]);
    }
    return left;
}

// RMS from the first to the last sample above 0.001 in size, with that distance stored in
// `sounding`. Silence rendered before or after the sound does not dilute the level, while zero
// crossings inside it do count.
double rms_of_sound(const std::vector<float>& samples, std::size_t& sounding) {
    double energy = 0.0;
    sounding = 0;
    const auto first = std::ranges::find_if(samples, [](float x) { return std::abs(x) > 1e-3f; });
    const auto last =
        std::find_if(samples.rbegin(), samples.rend(), [](float x) { return std::abs(x) > 1e-3f; });
    // Must come before the loop: with no loud sample `first` is the end and last.base() the
    // beginning, so the loop would run past the data. It also avoids a division by zero.
    if (first == samples.end()) {
        return 0.0;
    }
    // last.base() points one past the last loud sample, so that sample is included.
    for (auto it = first; it != last.base(); ++it) {
        energy += static_cast<double>(*it) * *it;
        ++sounding;
    }
    return std::sqrt(energy / static_cast<double>(sounding));
}

// GoogleTest builds a new fixture for each test, so stream counts, output speed and the stop flag
// never carry over from one test to the next.
class AudioPlaybackTest : public testing::Test {
protected:
    AudioPlaybackTest() {
        host_.add_device(platform::audio::headless_speaker("speakers", "Speakers"));
        host_.add_device(platform::audio::headless_speaker("headphones", "Headphones"));
        host_.set_default_output(kSpeakers);
    }

    std::expected<void, std::string> play(const std::filesystem::path& path,
                                          std::optional<std::string> device = std::nullopt,
                                          float volume = 1.0f, PlaybackTiming timing = {}) {
        return play_audio_file(host_, path, device, volume, stop_, timing);
    }

    platform::audio::HeadlessAudioHost host_;
    std::atomic<bool> stop_{false};
};

TEST_F(AudioPlaybackTest, PlaysEveryRecognisedFormatAtTheDevicesLayoutAndVolume) {
    // The last case puts MP3 data behind a .wav name, so it plays only if the format is taken from
    // the content and not from the extension.
    const struct {
        const char* name;
        std::filesystem::path file;
    } cases[] = {
        {"16-bit WAV", wav_tone(0.5)},
        {"float WAV", tone_file(0.5, {"-f", "wav", "-c:a", "pcm_f32le"}, ".wav")},
        {"MP3", tone_file(0.5, {"-f", "mp3", "-c:a", "libmp3lame", "-b:a", "96k"}, ".mp3")},
        {"FLAC", tone_file(0.5, {"-f", "flac"}, ".flac")},
        {"Ogg Vorbis", tone_file(0.5, {"-f", "ogg", "-c:a", "libvorbis"}, ".ogg")},
        {"AAC in M4A", tone_file(0.5, {"-f", "ipod", "-c:a", "aac"}, ".m4a")},
        {"MP3 named as WAV", tone_file(0.5, {"-f", "mp3", "-c:a", "libmp3lame"}, ".wav")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh host per case keeps the rendered samples of earlier cases out of the
        // measurement.
        platform::audio::HeadlessAudioHost host;
        host.add_device(platform::audio::headless_speaker("speakers", "Speakers"));
        host.set_default_output(kSpeakers);
        const auto played = play_audio_file(host, c.file, std::nullopt, 0.5f, stop_);
        ASSERT_TRUE(played.has_value()) << played.error();
        std::size_t sounding = 0;
        const double level = rms_of_sound(left_channel(host.rendered(kSpeakers)), sounding);
        // Amplitude 0.5 at volume 0.5 leaves 0.25, an RMS of about 0.177. The length below may
        // differ by a tenth, as lossy codecs can add or trim samples at the ends.
        EXPECT_NEAR(level, 0.25 / std::sqrt(2.0), 0.02);
        EXPECT_NEAR(static_cast<double>(sounding), 24000.0, 2400.0);  // 0.5 s at 48 kHz
    }
}

TEST_F(AudioPlaybackTest, FindsTheDeviceByItsExactNameOrFallsBackToTheDefault) {
    const auto tone = wav_tone(0.1);
    // "Default" with a capital counts as asking for the default device and is logged at debug
    // level. Any other name must match a display name exactly, or the default plays after a
    // warning.
    const struct {
        std::optional<std::string> wanted;
        DeviceId played_on;
        const char* log;
        log::Level level;
    } cases[] = {
        {std::nullopt, kSpeakers, "Using default output device", log::Level::Debug},
        {"Default", kSpeakers, "Using default output device", log::Level::Debug},
        {"default", kSpeakers, "Output device 'default' not found, using default",
         log::Level::Warn},
        {"headphones", kSpeakers, "Output device 'headphones' not found, using default",
         log::Level::Warn},
        {"Headphones", kHeadphones, nullptr, log::Level::Warn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted.value_or("(none)"));
        test::LogCapture logs;
        // The host is shared by the cases and its counter keeps growing, so the check compares
        // with the count just before the call.
        const auto before = host_.output_streams_built(c.played_on);
        ASSERT_TRUE(play(tone, c.wanted).has_value());
        EXPECT_EQ(host_.output_streams_built(c.played_on), before + 1);
        if (c.log) {
            EXPECT_EQ(logs.count(c.level, c.log), 1u);
        } else {
            EXPECT_TRUE(logs.records().empty());
        }
    }
}

TEST_F(AudioPlaybackTest, DeviceFailuresEndTheCallBeforeTheFileIsOpened) {
    auto unnamed = platform::audio::headless_speaker("unnamed", "");
    unnamed.name.reset();
    platform::audio::HeadlessAudioHost host;
    host.add_device(unnamed);
    host.add_device(platform::audio::headless_speaker("headphones", "Headphones"));
    // The path does not exist, so a file error in any of these calls would mean the file was tried
    // before the device was ready.
    const auto missing = std::filesystem::path("/nonexistent/sound.wav");

    // "Headphones" is present, but the device added before it has no readable name, and that
    // failure ends the search instead of being skipped.
    auto played = play_audio_file(host, missing, "Headphones", 1.0f, stop_);
    ASSERT_FALSE(played.has_value());
    EXPECT_EQ(played.error(), host.device_name(DeviceId{"unnamed"}).error());

    // This host has devices but no default was set, so the request fails rather than taking the
    // first one.
    played = play_audio_file(host, missing, std::nullopt, 1.0f, stop_);
    ASSERT_FALSE(played.has_value());
    EXPECT_EQ(played.error(), "No default output device is available");

    platform::audio::HeadlessAudioHost other;
    auto broken = platform::audio::headless_speaker("broken", "Broken");
    broken.build_error = "The requested stream configuration is not supported by the device.";
    other.add_device(broken);
    played = play_audio_file(other, missing, "Broken", 1.0f, stop_);
    ASSERT_FALSE(played.has_value());
    EXPECT_EQ(played.error(), *broken.build_error);

    host.fail_enumeration("A backend-specific error has occurred: Connection refused");
    // No device here is called "Broken", yet the listing error comes back instead of the fallback
    // to the default.
    played = play_audio_file(host, missing, "Broken", 1.0f, stop_);
    ASSERT_FALSE(played.has_value());
    EXPECT_EQ(played.error(), "A backend-specific error has occurred: Connection refused");
}

TEST_F(AudioPlaybackTest, MissingOrUndecodableFilesFailAfterTheStreamWasReleased) {
    test::TempHome home;
    const auto garbage = home.root() / "notes.wav";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is played.
    std::ofstream(garbage) << "these are not the sounds you are looking for";

    auto played = play(home.root() / "missing.wav");
    ASSERT_FALSE(played.has_value());
    EXPECT_EQ(played.error(), "No such file or directory");
    played = play(garbage);
    ASSERT_FALSE(played.has_value());
    EXPECT_EQ(played.error(), "Invalid data found when processing input");
    // Each failed call had built its stream by then, which makes two, and neither may be left
    // running.
    EXPECT_EQ(host_.output_streams_built(kSpeakers), 2u);
    EXPECT_EQ(host_.running_output_streams(), 0u);
}

// The bounds are hang guards, far below the minute of the tone and of the long poll.
TEST_F(AudioPlaybackTest, TheStopFlagEndsThePlayback) {
    // At speed 1 the device takes audio in real time, so the minute-long tone cannot end by itself
    // within the 5 s bound.
    host_.set_output_speed(1.0);
    const auto tone = wav_tone(60.0);

    // A flag set from the start is seen at the first look, before any sleep of the long poll.
    stop_ = true;
    auto started = std::chrono::steady_clock::now();
    // Being stopped counts as success. If the flag were read only after a sleep, this call would
    // take the full 60 s of the poll.
    ASSERT_TRUE(play(tone, std::nullopt, 1.0f, {.poll = 60s}).has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);

    // The flag must be cleared before the thread starts, or the reset could wipe out the stop. The
    // jthread joins at the end of the test body, while the fixture it refers to still exists.
    stop_ = false;
    std::jthread stopper([this] {
        std::this_thread::sleep_for(300ms);
        stop_ = true;
    });
    started = std::chrono::steady_clock::now();
    ASSERT_TRUE(play(tone).has_value());
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 5s);
}

TEST_F(AudioPlaybackTest, SilentVolumePlaysTheWholeLength) {
    host_.set_output_speed(1.0);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(play(wav_tone(0.3), std::nullopt, 0.0f).has_value());
    EXPECT_GE(std::chrono::steady_clock::now() - started, 280ms);
    const auto rendered = host_.rendered(kSpeakers);
    // 0.3 s at 48 kHz is 14400 stereo frames, or 28800 values; the bound of 26000 allows for a
    // little missing at the end. Zero volume must therefore still send samples, not skip the
    // playback.
    EXPECT_GT(rendered.size(), 2u * 13000u);
    EXPECT_TRUE(std::ranges::all_of(rendered, [](float x) { return x == 0.0f; }));
}

// The bounds are hang guards: a stalled output would hold the wait for ever, a gone one for the
// minute of the tone.
TEST_F(AudioPlaybackTest, AnOutputThatStallsOrFailsEndsTheWait) {
    const auto tone = wav_tone(60.0);
    // At speed 0 the device takes nothing, so neither the end of the tone nor the stop flag would
    // end the wait; the stall limit does, and unlike a stop it is an error.
    host_.set_output_speed(0.0);
    auto started = std::chrono::steady_clock::now();
    auto played = play(tone, std::nullopt, 1.0f, {.stall_limit = 200ms});
    ASSERT_FALSE(played.has_value());
    EXPECT_EQ(played.error(),
              "The output device stopped taking audio for 200 ms; the playback was abandoned");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);

    host_.set_output_speed(1.0);
    // The device disappears while the main thread is inside the call. The output runs at normal
    // speed until then, so the expected text is the one for a lost device and not the stall
    // message.
    std::jthread unplug([this] {
        std::this_thread::sleep_for(200ms);
        host_.remove_device(kSpeakers);
    });
    started = std::chrono::steady_clock::now();
    played = play(tone);
    ASSERT_FALSE(played.has_value());
    EXPECT_EQ(played.error(), platform::audio::kDeviceGoneText);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

}  // namespace
}  // namespace wim_dax::audio_toolkit::playback
