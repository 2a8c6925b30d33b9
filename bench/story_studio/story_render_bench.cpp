// A 40-line story of 80 spoken parts whose every clip is reused, from enqueue to completed, and
// the clip digest that every part computes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/shell/app.h"
#include "settings/field/tts_voice_presets.h"
#include "settings/settings_service.h"
#include "story_studio/story_audio_files.h"
#include "story_studio/story_audio_library.h"
#include "story_studio/story_clip_synthesis.h"
#include "story_studio/story_render_worker.h"
#include "story_studio/story_speech.h"
#include "support/temp_home.h"

namespace wim_dax::story_studio {
namespace {

namespace fs = std::filesystem;

// Half a second of tone per part, written once; the timed renders reuse every clip.
class ToneSpeech final : public StorySpeech {
public:
    // The body uses the member, since the parameter has already been moved from. The folder has to
    // exist before the first chunk is written.
    explicit ToneSpeech(fs::path dir) : dir_(std::move(dir)) { fs::create_directories(dir_); }

    // Voice and text are ignored: every call answers with one new file of the same tone, so the
    // cost of a real speech engine stays out of the bench.
    std::expected<std::vector<fs::path>, std::string> render_chunks(
        const std::string&, const std::optional<std::string>&, const std::optional<std::string>&,
        const settings::TtsVoicePreset&, std::string_view, const StoryCancelFlag&) override {
        std::vector<float> samples(12000);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // A step of 0.115 radians at 24,000 samples a second is a tone of about 439 Hz.
            samples[i] = 0.4f * std::sin(static_cast<float>(i) * 0.115f);
        }
        // The serial number gives each call its own file, so a later part does not overwrite an
        // earlier one.
        const auto file = dir_ / ("chunk-" + std::to_string(serial_++) + ".wav");
        if (auto written = write_story_wav(file, samples, 24000); !written) {
            return std::unexpected(written.error());
        }
        return std::vector<fs::path>{file};
    }

private:
    fs::path dir_;
    int serial_ = 0;
};

// Counts `story-audio-updated`, so that the bench waits for each render to complete.
class CompletionSink final : public platform::EventSink {
public:
    std::expected<void, std::string> emit(std::string_view event,
                                          const nlohmann::ordered_json&) override {
        if (event == "story-audio-updated") {
            // The count changes under the same mutex that wait_for holds while it tests it, so a
            // completion cannot slip in between the test and the sleep.
            std::lock_guard lock(mutex_);
            ++completed_;
            done_.notify_all();
        }
        return {};
    }
    // The count is the total since the sink was made, not the number still to come. If that many
    // events have already arrived, it returns at once; otherwise it waits without a time limit.
    void wait_for(int count) {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return completed_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    int completed_ = 0;
};

// Presets made here differ in their id only. The two overrides cover both kinds of value, a number
// and a string.
settings::TtsVoicePreset voice(std::string id) {
    settings::TtsVoicePreset preset;
    preset.id = std::move(id);
    preset.provider_id = "system";
    preset.model_id = "espeak-ng";
    preset.voice_id = "en-us";
    preset.locale_snapshot = "en-US";
    preset.tuning.style_instructions = "calm and slow";
    preset.tuning.advanced_overrides = {{"cfg_scale", {0.3f}}, {"mood", {std::string("warm")}}};
    return preset;
}

StoryRenderRequest forty_lines() {
    std::string script;
    for (int line = 1; line <= 40; ++line) {
        // Odd lines go to Ann and even ones to Bob. The sound tag in the middle splits each line
        // into two spoken parts, hence 80 parts from 40 lines. The std::string around "Line " is
        // needed because two plain literals cannot be added.
        script += (line % 2 != 0 ? "Ann: " : "Bob: ") + std::string("Line ") +
                  std::to_string(line) + " begins here, [sound id=\"tick\"] and it ends here.\n";
    }
    // The cast maps the names in the script to the ids of voice presets, so "ann" and "bob" must
    // be among the presets in the settings. The render id is also the id by which the cleanup in
    // the bench recognises the finished story.
    return StoryRenderRequest{.render_id = "bench",
                              .project_id = "bench",
                              .title = "Bench Story",
                              .cast = {{"Ann", "ann"}, {"Bob", "bob"}},
                              .script_text = script,
                              .pause_ms_between_lines = 200};
}

void BM_ReusedFortyLineStoryFromEnqueueToCompleted(benchmark::State& state) {
    test::TempHome home;
    auto sink = std::make_shared<CompletionSink>();
    auto app = shell::App::create({.events = sink});
    auto settings = std::make_shared<settings::SettingsService>(
        settings::SettingsServiceOptions{.store_path = settings::default_settings_store_path});
    settings->update_settings([](settings::AppSettings& record) {
        settings::field::tts_voice_presets(record) = {voice("ann"), voice("bob")};
    });
    app->manage(settings);
    // The explicit shared_ptr<StorySpeech> registers the object under the interface type;
    // otherwise its static type would be ToneSpeech.
    app->manage(std::shared_ptr<StorySpeech>(std::make_shared<ToneSpeech>(home.root() / "chunks")));

    // A sound of 0.1 s. Its library id is the one the script's sound tags name, and its project is
    // that of the request.
    const auto tick = *stories_dir() / "tick.wav";
    (void)write_story_wav(tick, std::vector<float>(2400, 0.2f), 24000);
    (void)upsert_story_audio_item({.id = "tick",
                                   .kind = StoryAudioKind::Sound,
                                   .project_id = "bench",
                                   .title = "Tick",
                                   .output_path = tick.string(),
                                   .sample_rate_hz = 24000});
    int completed = 0;
    enqueue_story_render(app, forty_lines());  // speaks the 80 parts once
    // Each enqueue raises the awaited total by one, so every wait belongs to the render just
    // queued. This one has to finish before the loop, or the first timed round would find clips
    // still missing.
    sink->wait_for(++completed);
    for (auto _ : state) {
        enqueue_story_render(app, forty_lines());
        sink->wait_for(++completed);
        state.PauseTiming();
        // The stories of earlier rounds would otherwise come back as scanned entries.
        const auto items = load_story_audio_items();
        for (const auto& entry : fs::directory_iterator(*stories_dir())) {
            // Path and id must both match: a file of an earlier round that the load listed under
            // another id does not count as the current story.
            const bool listed = std::ranges::any_of(*items, [&](const StoryAudioItem& item) {
                return item.output_path == entry.path().string() && item.id == "bench";
            });
            // The tick is spared because every later render mixes it in; files other than WAVs are
            // left alone.
            if (entry.path().extension() == ".wav" && entry.path() != tick && !listed) {
                fs::remove(entry.path());
            }
        }
        state.ResumeTiming();
    }
    // Both stay small: the rounds leave nothing behind that a later load would read.
    state.counters["library"] = static_cast<double>(load_story_audio_items()->size());
    // Counts every entry in the stories folder, whatever its type, so leftovers of any kind would
    // show.
    state.counters["files"] = static_cast<double>(
        std::distance(fs::directory_iterator(*stories_dir()), fs::directory_iterator()));
}
// This thread sleeps in wait_for while the render runs elsewhere, so its own CPU time would miss
// nearly all of the work.
BENCHMARK(BM_ReusedFortyLineStoryFromEnqueueToCompleted)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ClipContentHash(benchmark::State& state) {
    // The preset and the text are built once outside the loop, which leaves only the digest in the
    // timing.
    const auto preset = voice("ann");
    const std::string text = "Line 17 begins here, and it ends with a longer sentence of words.";
    for (auto _ : state) {
        benchmark::DoNotOptimize(clip_content_hash("Ann", text, preset));
    }
}
BENCHMARK(BM_ClipContentHash)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace wim_dax::story_studio
