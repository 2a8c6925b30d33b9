/*
 * Supplies the surroundings in which tests run a recording manager without a sound card, a voice
 * model or real waiting. A test adjusts the public fields, calls manager() or app(), and then
 * drives the result by pushing samples, moving the clock or editing settings. The callbacks it
 * hands out read the same object the test changes, with one mutex guarding the settings on both
 * sides. Because the manager may do its work on other threads, tests poll for outcomes against the
 * real clock.
 */
#pragma once

// An application for the recording tests: a headless sound server, recorded events, settings
// held in memory, a data folder in a temporary home, a lid that can be closed, a hand-moved
// clock and a voice gate that keeps every frame.

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <numbers>
#include <thread>

#include <gtest/gtest.h>

#include "audio_toolkit/recording/recording_manager.h"
#include "platform/audio/headless_audio_host.h"
#include "settings/settings_copy.h"
#include "support/event_recorder.h"
#include "support/fixture_cache.h"
#include "support/locked_settings.h"
#include "support/temp_home.h"

namespace wim_dax::audio_toolkit::recording::recording_test {

using namespace std::chrono_literals;

// Time starts at the real steady clock's value and then moves only through advance(): two calls
// with 1500 ms put now() 3 s after the start, however long the test took.
class ManualClock : public MonotonicClock {
public:
    TimePoint now() const override { return start_ + offset_.load(); }
    void wait(std::condition_variable& ready, std::unique_lock<std::mutex>& lock,
              std::optional<TimePoint>) const override {
        // The deadline is ignored, since it is in manual time and real time would never match it.
        // Returning after at most 2 ms lets the waiter look at now() again and notice an advance()
        // that notified nobody. Callers must therefore recheck their own condition after each
        // return.
        ready.wait_for(lock, 2ms);
    }
    // The sum is a load followed by a store, so advance() belongs to one thread at a time. now()
    // may be called from others meanwhile.
    void advance(std::chrono::milliseconds step) { offset_ = offset_.load() + step; }

private:
    TimePoint start_ = std::chrono::steady_clock::now();
    std::atomic<std::chrono::nanoseconds> offset_{std::chrono::nanoseconds(0)};
};

// Keeps every frame as speech.
class EveryFrameIsSpeech : public VoiceDetector {
public:
    std::expected<VadVerdict, std::string> push_frame(std::span<const float> frame) override {
        return VadVerdict::speech(frame);
    }
    std::expected<bool, std::string> is_voice(std::span<const float>) override { return true; }
    void reset() override {}
};

// The callbacks from app() and manager() capture `this`, so the object must outlive everything
// built from them. Its mutex keeps it from being copied or moved.
struct TestAudioApp {
    TestAudioApp() {
        // The id "mic" is also the default device of speak(), so the two have to stay the same.
        host->add_device(platform::audio::headless_microphone("mic", "Built-in Microphone"));
        host->add_device(platform::audio::headless_speaker("speakers", "Speakers"));
        host->set_default_input(platform::audio::DeviceId{"mic"});
        host->set_default_output(platform::audio::DeviceId{"speakers"});
    }

    // Pointers are taken as they are at the call, so a later swap of `audio` does not reach an app
    // already built. The callbacks look at settings, lid and data folder each time they run.
    AudioApp app() {
        return {
            .audio = audio,
            .events = events,
            .get_settings = test::locked_reader(mutex, settings),
            .update_settings =
                [this](const std::function<void(settings::AppSettings&)>& change) {
                    // The change runs under the lock the settings reader is given too. It must not
                    // read the settings through the app or call change(), because std::mutex is
                    // not recursive.
                    std::lock_guard lock(mutex);
                    change(settings);
                    ++writes;
                },
            .app_data_dir = [this]() -> std::expected<std::filesystem::path, std::string> {
                // Read on each call, so a test can make the folder lookup fail by clearing the
                // flag.
                if (!data_dir_known) {
                    return std::unexpected(std::string("no data directory"));
                }
                return home.data_dir();
            },
            .resolve_resource_path =
                [](std::string_view relative) -> std::expected<std::filesystem::path, std::string> {
                if (!relative.starts_with("resources/")) {
                    return std::unexpected(std::string("not a resource"));
                }
                // Drops the 10 characters of "resources/": "resources/models/a.onnx" becomes
                // "models/a.onnx".
                return test::resource_path(relative.substr(10));
            },
            .lid_closed = [this] { return lid_closed.load(); }};
    }

    // The gate factory ignores the model path and the profile, so no model file is needed and no
    // silence is trimmed. `unfinished` is copied here and has to be set beforehand.
    std::shared_ptr<AudioRecordingManager> manager() {
        return AudioRecordingManager::create(
            app(), {.clock = clock,
                    .voice_gate =
                        [this](const std::filesystem::path&, AcousticProfile) {
                            ++gates_built;
                            return std::expected<std::unique_ptr<VoiceDetector>, std::string>(
                                std::make_unique<EveryFrameIsSpeech>());
                        },
                    .unfinished = unfinished});
    }

    // Leaves `writes` alone, so that counter shows just the updates the application made.
    void change(const std::function<void(settings::AppSettings&)>& edit) {
        std::lock_guard lock(mutex);
        edit(settings);
    }

    // Feeds `seconds` of a 440 Hz tone to the open microphone stream, in 10 ms buffers.
    void speak(double seconds, const std::string& device = "mic") {
        const platform::audio::DeviceId id{device};
        const auto config = host->last_input_config(id);
        // The tone needs the open stream's sample rate, so recording must have started. A failure
        // here returns from speak() alone; the calling test goes on.
        ASSERT_TRUE(config.has_value()) << "no stream was opened on " << device;
        const double rate = config->sample_rate;
        const auto total = static_cast<std::size_t>(seconds * rate);
        std::vector<float> buffer(static_cast<std::size_t>(rate / 100));
        // Whole buffers are pushed, so the length rounds up: 0.025 s at 48000 Hz is 1200 samples,
        // sent as three buffers of 480.
        for (std::size_t at = 0; at < total; at += buffer.size()) {
            for (std::size_t i = 0; i < buffer.size(); ++i) {
                // Counting time from the start of the call keeps the wave unbroken from buffer to
                // buffer.
                const double t = static_cast<double>(at + i) / rate;
                buffer[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * t));
            }
            host->push_samples<float>(id, buffer);
        }
    }

    test::TempHome home;
    std::shared_ptr<platform::audio::HeadlessAudioHost> host =
        std::make_shared<platform::audio::HeadlessAudioHost>();
    // What the application records and plays with: the headless host unless a test swaps it.
    std::shared_ptr<platform::audio::AudioHost> audio = host;
    std::shared_ptr<test::EventRecorder> events = std::make_shared<test::EventRecorder>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::mutex mutex;
    // Must stay above `settings`, whose reference is bound by dereferencing it.
    settings::SettingsCopy settings_copy;
    // The record the application reads, set directly before it runs and through change() after.
    settings::AppSettings& settings = *settings_copy;
    int writes = 0;
    std::atomic<bool> lid_closed{false};
    bool data_dir_known = true;
    std::atomic<int> gates_built{0};
    // None: recordings stay in memory.
    std::shared_ptr<UnfinishedRecordings> unfinished;
};

// Polls `done` for up to `limit`.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 3s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

}  // namespace wim_dax::audio_toolkit::recording::recording_test
