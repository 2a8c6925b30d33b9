/*
 * Runs story renders against a scripted speech engine and offers helpers to watch them from the
 * test thread. StoryRenderFixture registers the settings and the speech with the application; a
 * render, whether started through the queue or by render_now, then reaches FakeStorySpeech, which
 * numbers each call and acts on the knobs set for that number. Tests park a render with
 * block_call, wait in wait_until_blocked, change something, then let it go on and wait for the
 * worker to end. The render queue is shared by the whole process, so the fixture empties it when
 * it is destroyed.
 */
#pragma once

// A story render set up as the running app holds it: a temporary home, an application whose
// events an EventRecorder keeps, a real settings store with voice presets, and a speech stand-in
// that writes real WAV chunks.

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio_toolkit/wav_header.h"
#include "platform/shell/app.h"
#include "settings/field/tts_voice_presets.h"
#include "settings/settings_copy.h"
#include "settings/settings_service.h"
#include "story_studio/render_queue.h"
#include "story_studio/story_audio_library.h"
#include "story_studio/story_clip_metadata.h"
#include "story_studio/story_line_render.h"
#include "story_studio/story_speech.h"
#include "support/event_recorder.h"
#include "support/file_bytes.h"
#include "support/speech_fixture.h"
#include "support/temp_home.h"

namespace wim_dax::story_studio::test {

// Used both for the phase in sine() and for the header of the chunks, so the two agree: 2205
// samples last 0.1 s.
inline constexpr std::uint32_t kChunkRate = 22050;
// Upper limit for the waits on another thread. A wait whose condition comes true returns early, so
// the full minute is spent only when something hangs.
inline constexpr auto kPatience = std::chrono::seconds(60);

// A 32-bit float WAV, so that samples louder than 1.0 survive.
inline void write_float_wav(const std::filesystem::path& path, const std::vector<float>& samples,
                            std::uint32_t rate) {
    // Four bytes per sample, held in 32 bits because the RIFF size fields are that wide.
    const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 4);
    std::string bytes = "RIFF";
    // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of the format chunk, 8 of the
    // data chunk's header, then the samples. For 2205 samples that is 36 + 8820 = 8856, in a file
    // of 8864 bytes.
    audio_toolkit::append_le32(bytes, 36 + data_bytes);
    bytes += "WAVEfmt ";
    audio_toolkit::append_le32(bytes, 16);
    // Format tag 3 means IEEE float, where 1 would be integer PCM; the next field is the channel
    // count, mono.
    audio_toolkit::append_le16(bytes, 3);
    audio_toolkit::append_le16(bytes, 1);
    audio_toolkit::append_le32(bytes, rate);
    // Bytes per second, then bytes per frame and bits per sample. They must fit one another: at
    // 22,050 Hz, one channel of 4 bytes gives 88,200.
    audio_toolkit::append_le32(bytes, rate * 4);
    audio_toolkit::append_le16(bytes, 4);
    audio_toolkit::append_le16(bytes, 32);
    bytes += "data";
    audio_toolkit::append_le32(bytes, data_bytes);
    // The header ends here at byte 44. The samples are copied in the host's byte order, which
    // matches the file format on a little-endian machine.
    const auto start = bytes.size();
    bytes.resize(start + data_bytes);
    std::memcpy(bytes.data() + start, samples.data(), data_bytes);
    wim_dax::test::write_file(path, bytes);
}

// The phase advances by kChunkRate, whatever rate the samples are later stored with, so a file
// written at 24,000 Hz sounds a little higher than 440 Hz.
inline std::vector<float> sine(std::size_t count, float amplitude) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = amplitude * std::sin(2.0f * 3.14159265f * 440.0f * i / kChunkRate);
    }
    return samples;
}

// The arguments of one render_chunks call, held as copies so that they can be read after the call
// has returned; source arrives as a view and needs its own string for that.
struct SpeechCall {
    std::string text;
    settings::TtsVoicePreset preset;
    std::optional<std::string> locale;
    std::optional<std::string> voice_id;
    std::string source;
};

// Writes `chunks` sine WAV files per call at 22,050 Hz (or copies of an espeak-ng recording),
// counts its calls, and fails, throws or blocks on demand. It honours the cancel flag.
class FakeStorySpeech final : public StorySpeech {
public:
    explicit FakeStorySpeech(std::filesystem::path dir) : dir_(std::move(dir)) {
        std::filesystem::create_directories(dir_);
    }

    // These knobs are read without the mutex. Set them before the call that should see them, not
    // while a call is running.
    std::size_t chunks = 2;
    std::size_t samples_per_chunk = 2205;
    float amplitude = 0.5f;
    std::optional<float> level;  // constant chunks of this value instead of a sine
    // Wins over level, amplitude and samples_per_chunk; the text then selects the recording, which
    // is copied once per chunk.
    bool espeak = false;
    // Called at the start of every call with its 1-based number; may throw.
    std::function<void(int)> on_call;
    // The answer of the call with this number instead of audio.
    std::optional<int> fail_call;
    std::string failure = "The speech engine failed.";
    // The call with this number waits until release() or the cancel flag.
    std::optional<int> block_call;

    // The steps run in a fixed order: record, hook, block, cancel, failure, audio. A call that
    // throws, is cancelled or fails has therefore already been counted and appears in calls().
    std::expected<std::vector<std::filesystem::path>, std::string> render_chunks(
        const std::string& text, const std::optional<std::string>& locale,
        const std::optional<std::string>& voice_id, const settings::TtsVoicePreset& preset,
        std::string_view source, const StoryCancelFlag& cancel) override {
        // The number is the length of the list after the push, taken under the same lock, so two
        // renders that speak at once get different numbers.
        int number = 0;
        {
            std::lock_guard lock(mutex_);
            calls_.push_back({text, preset, locale, voice_id, std::string(source)});
            number = static_cast<int>(calls_.size());
        }
        changed_.notify_all();
        // Runs with the mutex free, so the hook may itself use calls() or call_count().
        if (on_call) {
            on_call(number);
        }
        // An empty optional never equals a number, so without block_call nothing waits here.
        if (block_call == number) {
            std::unique_lock lock(mutex_);
            blocked_ = true;
            changed_.notify_all();
            // The wait gives up the mutex, which lets release() and wait_until_blocked() in.
            // Raising the cancel flag does not signal the condition variable; wake() has to
            // follow, or the flag may go unnoticed until the timeout. After a timeout the call
            // goes on as if released.
            changed_.wait_for(lock, kPatience, [&] { return released_ || cancel->load(); });
            blocked_ = false;
        }
        // Checked after the block, so a cancel raised during the wait ends the call, and before
        // fail_call, so a cancelled call reports the cancellation even when it was also set to
        // fail.
        if (cancel->load()) {
            return std::unexpected(std::string("Story rendering was cancelled."));
        }
        if (fail_call == number) {
            return std::unexpected(failure);
        }
        std::vector<std::filesystem::path> files;
        for (std::size_t i = 0; i < chunks; ++i) {
            // The serial runs on across calls and is not reset by forget_calls(), because
            // copy_file refuses an existing target and earlier chunks must not be overwritten.
            const auto file = dir_ / ("chunk-" + std::to_string(serial_++) + ".wav");
            if (espeak) {
                std::filesystem::copy_file(wim_dax::test::speech_file(text), file);
            } else {
                write_float_wav(file,
                                level ? std::vector<float>(samples_per_chunk, *level)
                                      : sine(samples_per_chunk, amplitude),
                                kChunkRate);
            }
            files.push_back(file);
        }
        return files;
    }

    // The cancel flag is polled by the blocked call, so a wake-up is enough.
    void wake() { changed_.notify_all(); }
    // Lasts for the life of the object: released_ is not set back, so a later call that matches
    // block_call passes straight through.
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }
    // False when no call has blocked within kPatience. Once true, the render stands still inside
    // the speech engine and the queue can be examined without a race.
    bool wait_until_blocked() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return blocked_; });
    }
    // Returns a copy, so a test can walk it while the worker adds further calls.
    std::vector<SpeechCall> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::size_t call_count() const { return calls().size(); }
    // Also restarts the numbering: the next call is number 1 again, and block_call and fail_call
    // count from there.
    void forget_calls() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
    // Guards calls_, blocked_ and released_; mutable so that the const calls() can lock it.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<SpeechCall> calls_;
    bool blocked_ = false;
    bool released_ = false;
    // Atomic because it is advanced outside the mutex.
    std::atomic<int> serial_{0};
};

// The label is built from the stored id, since the parameter has been moved from by then: "p-ann"
// gives "Preset p-ann".
inline settings::TtsVoicePreset preset(std::string id, std::string voice = "en-us") {
    settings::TtsVoicePreset preset;
    preset.id = std::move(id);
    preset.label = "Preset " + preset.id;
    preset.provider_id = "system";
    preset.model_id = "espeak-ng";
    preset.voice_id = std::move(voice);
    preset.locale_snapshot = "en-US";
    return preset;
}

// Owns everything a render touches except the queue. Only one should be alive at a time, because
// the destructor clears the queue for the whole process.
class StoryRenderFixture {
public:
    // Without the stand-in, the test registers the speech it renders with.
    explicit StoryRenderFixture(bool stand_in_speech = true) {
        // The two ids are those that the cast in request() refers to; change them together.
        auto record = settings::read_copy(*settings);
        settings::field::tts_voice_presets(*record) = {preset("p-ann"), preset("p-bob", "en-gb")};
        (void)settings::write_copy(*settings, record);
        app->manage(settings);
        if (stand_in_speech) {
            app->manage(std::static_pointer_cast<StorySpeech>(speech));
        }
    }

    // The worker must end before the jobs are cleared and the members go. Each wait is bounded by
    // kPatience, so a test that leaves a call blocked is held up here; release or cancel it first.
    ~StoryRenderFixture() {
        // The queue lives as long as the process: leave it empty and without a worker.
        wait_for([] {
            return !story_render_queue().locked(
                [](StoryRenderQueueState& state) { return state.worker_running; });
        });
        story_render_queue().locked([](StoryRenderQueueState& state) { state.jobs.clear(); });
        // A worker that has just ended may still hold the application; let it go first, so
        // that nothing of it outlives the home.
        wait_for([&] { return app.use_count() == 1; });
    }

    void set_presets(std::vector<settings::TtsVoicePreset> presets) {
        settings->update_settings([&](settings::AppSettings& record) {
            settings::field::tts_voice_presets(record) = std::move(presets);
        });
    }

    std::filesystem::path stories() const { return *stories_dir(); }

    // A generated sound of `project` in the library, its file written.
    StoryAudioItem add_sound(const std::string& id, const std::string& title,
                             const std::string& project, std::size_t samples = 4800) {
        // The WAV is written before the item is stored, so the library entry points at an existing
        // file. The default 4800 samples last 0.2 s at 24,000 Hz.
        const auto file = stories() / (id + "-sound.wav");
        write_float_wav(file, sine(samples, 0.3f), 24000);
        StoryAudioItem item{.id = id,
                            .kind = StoryAudioKind::Sound,
                            .project_id = project,
                            .title = title,
                            .output_path = file.string(),
                            .created_at_ms = now_unix_ms(),
                            .sample_rate_hz = 24000};
        const auto stored = upsert_story_audio_item(item);
        EXPECT_TRUE(stored) << stored.error();
        return item;
    }

    // Tests the condition before looking at the clock, so one that already holds costs no sleep.
    // The steady clock keeps the deadline free of changes to the system time.
    static bool wait_for(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + kPatience;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // The first entry with this id, as a copy. A job that completed has left the queue, so nullopt
    // is also what success looks like once the worker is idle.
    static std::optional<StoryRenderJobSummary> job(std::string_view render_id) {
        for (auto& summary : story_render_jobs_snapshot()) {
            if (summary.render_id == render_id) {
                return summary;
            }
        }
        return std::nullopt;
    }

    // Polls every 5 ms, so a status that lasts for less can be missed; wait for one that stays.
    static bool wait_for_status(std::string_view render_id, std::string_view status) {
        return wait_for([&] {
            const auto found = job(render_id);
            return found && found->status == status;
        });
    }

    // Idle means that no worker is marked as running. Failed and cancelled jobs may still be
    // listed.
    static bool wait_for_idle() {
        return wait_for([] {
            return !story_render_queue().locked(
                [](StoryRenderQueueState& state) { return state.worker_running; });
        });
    }

    // The order of these members matters. The home comes first because the speech directory is
    // made inside it, and it is destroyed last; events precedes app, which is created with it.
    wim_dax::test::TempHome home;
    std::shared_ptr<wim_dax::test::EventRecorder> events =
        std::make_shared<wim_dax::test::EventRecorder>();
    shell::AppHandle app = shell::App::create({.events = events});
    std::shared_ptr<settings::SettingsService> settings =
        std::make_shared<settings::SettingsService>(
            settings::SettingsServiceOptions{.store_path = settings::default_settings_store_path,
                                             .secrets = {},
                                             .events = nullptr,
                                             .store_options = {}});
    std::shared_ptr<FakeStorySpeech> speech =
        std::make_shared<FakeStorySpeech>(home.root() / "chunks");
};

// Renders on the calling thread, past the queue, with a cancel flag nobody raises. A failure marks
// the test and yields an empty output, so the caller goes on.
inline StoryRenderOutput render_now(StoryRenderFixture& fixture, StoryRenderRequest request) {
    auto output = run_story_render(*fixture.app, std::move(request),
                                   std::make_shared<std::atomic<bool>>(false));
    EXPECT_TRUE(output) << output.error();
    return output.value_or(StoryRenderOutput{});
}

inline std::filesystem::path project_dir(StoryRenderFixture& fixture, const std::string& project) {
    return fixture.stories() / "projects" / project;
}

inline StoryProjectMetadata project_metadata(StoryRenderFixture& fixture,
                                             const std::string& project) {
    auto metadata = read_story_project_metadata(project_dir(fixture, project));
    EXPECT_TRUE(metadata) << metadata.error();
    return metadata.value_or(StoryProjectMetadata{});
}

// Requests share the project "tale" unless told otherwise, so a second render meets the clips of
// the first; pass nullopt to render without a project.
inline StoryRenderRequest request(std::string render_id, std::string script,
                                  std::optional<std::string> project = "tale") {
    return StoryRenderRequest{.render_id = std::move(render_id),
                              .project_id = std::move(project),
                              .title = "Night Train",
                              .cast = {{"Ann", "p-ann"}, {"Bob", "p-bob"}},
                              .script_text = std::move(script),
                              .pause_ms_between_lines = 300};
}

}  // namespace wim_dax::story_studio::test
