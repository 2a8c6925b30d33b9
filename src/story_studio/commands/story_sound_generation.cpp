/*
 * Generates a sound from a text prompt with a creative-audio model and files the resulting WAV as
 * a library item. The spawning function registers a cancel flag under the render id, runs the
 * blocking body on the pool and waits for its answer. The body checks the request, picks the
 * generator that fits the model, and files the item only if the run succeeded, was not cancelled
 * and left a file. Cancelling by render id raises the registered flag, which the body and the
 * generator job share.
 */
#include "story_studio/commands/story_sound_generation.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include <fmt/core.h>

#include "platform/tasks/task_runtime.h"
#include "platform/text/char_class.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "settings/settings_copy.h"
#include "settings/settings_service.h"
#include "story_studio/creative_audio/creative_audio_catalog.h"
#include "story_studio/creative_audio/creative_audio_generators.h"
#include "story_studio/story_audio_library.h"
#include "story_studio/story_clip_metadata.h"
#include "story_studio/story_render_jobs.h"

namespace wim_dax::story_studio {
namespace {

namespace fs = std::filesystem;
namespace ca = creative_audio;
using Generated = std::expected<StoryAudioItem, std::string>;

constexpr std::string_view kCancelled = "Sound generation was cancelled.";

struct ModeRule {
    std::string_view label;
    std::optional<std::uint32_t> max_seconds;  // none: no model makes it
};

// Gives the name used in titles and messages, and the longest duration a mode allows. Composition
// is the result after the switch, so a value outside the enum is treated as unsupported too.
ModeRule mode_rule(StorySoundMode mode) {
    switch (mode) {
        case StorySoundMode::Sfx:
            return {"SFX", 15};
        case StorySoundMode::Ambience:
            return {"Ambience", 60};
        case StorySoundMode::Music:
            return {"Music", 60};
        case StorySoundMode::Song:
            return {"Song", std::nullopt};
        case StorySoundMode::Composition:
            break;
    }
    return {"Composition", std::nullopt};
}

// Pairs model ids with the modes they can make. An id not named here accepts nothing, so a model
// added to the catalog must be added here as well. Song and Composition are accepted by none.
bool model_accepts(std::string_view model_id, StorySoundMode mode) {
    const bool effects = mode == StorySoundMode::Sfx || mode == StorySoundMode::Ambience;
    if (model_id == "stable-audio-3-small-sfx" || model_id == "audioldm2") {
        return effects;
    }
    if (model_id == "stable-audio-3-small-music" || model_id == "audioldm2-music" ||
        model_id == "musicgen-small") {
        return mode == StorySoundMode::Music;
    }
    return false;
}

// The first eight words (split at Unicode white space), joined by single spaces.
std::string first_words(std::string_view text) {
    std::string joined;
    int words = 0;
    // A word is counted at its first character after white space, so leading and repeated blanks
    // add nothing: "  soft   rain" becomes "soft rain". The ninth word ends the loop before any of
    // it is copied.
    bool in_word = false;
    for (std::size_t at = 0; at < text.size();) {
        const auto c = text::decode_utf8_at(text, at);
        const bool blank = text::is_white_space(c.code);
        if (!blank && !in_word) {
            if (++words > 8) {
                break;
            }
            if (words > 1) {
                joined += ' ';
            }
        }
        if (!blank) {
            // Copies the character's original bytes, so a multi-byte character is never split.
            joined.append(text.substr(at, c.length));
        }
        in_word = !blank;
        at += c.length;
    }
    return joined;
}

struct CancelRegistry {
    std::mutex mutex;
    // Keyed by render id; the transparent comparison lets a string_view be looked up without
    // building a string. The mutex guards the map, not the flags, which are atomic and shared with
    // the running job, so an erased entry leaves the job's flag valid.
    std::map<std::string, SoundCancelFlag, std::less<>> flags;
};

CancelRegistry& cancel_registry() {
    static CancelRegistry registry;
    return registry;
}

std::expected<void, std::string> run_generator(const ca::CreativeAudioModelDescriptor& model,
                                               const ca::GenerationRequest& job) {
    // A model with a spec here runs through the Hugging Face generator; every other model goes on
    // to Stable Audio 3.
    if (const auto* spec = ca::hf_creative_spec(model.id)) {
        const auto model_path = ca::hf_creative_model_path(model.id);
        if (!model_path) {
            return std::unexpected(model_path.error());
        }
        return ca::run_hf_text_to_audio(*spec, model.label, *model_path, job);
    }
    const auto runtime = ca::resolve_stable_audio3_runtime_dir();
    if (!runtime) {
        return std::unexpected(runtime.error());
    }
    // The interpreter and the script are checked before the weights, so a missing installation is
    // reported as that and not as missing weights.
    if (!fs::exists(ca::venv_python_path(*runtime)) ||
        !fs::exists(*runtime / "scripts" / "sa3_mlx.py")) {
        return std::unexpected(std::string(
            "Stable Audio 3 is not installed yet. Download a Creative Audio model first."));
    }
    if (!ca::stable_audio3_weights_ready(*runtime, job.mode)) {
        return std::unexpected(fmt::format(
            "{} weights are not ready. Download this Creative Audio model before generating.",
            mode_rule(job.mode).label));
    }
    return ca::run_stable_audio3(*runtime, job);
}

}  // namespace

Generated run_story_sound_generation(shell::App& app, const settings::AppSettings& settings,
                                     const GenerateStorySoundRequest& request,
                                     const SoundCancelFlag& cancel) {
    // The trimmed prompt is used from here on, for the model, the title and the stored text.
    const std::string prompt(text::trim(request.prompt));
    if (prompt.empty()) {
        return std::unexpected(std::string("Describe the sound before generating."));
    }
    const auto model = ca::find_creative_audio_model(settings, request.model_id);
    if (!model) {
        return std::unexpected(model.error());
    }
    const ModeRule rule = mode_rule(request.mode);
    // Comes before the installed check, so a pairing that can never work does not ask for a
    // download. Past this point `max_seconds` holds a value, which the duration below relies on.
    if (!model_accepts(request.model_id, request.mode) || !rule.max_seconds) {
        return std::unexpected(
            fmt::format("{} does not support {} generation.", model->label, rule.label));
    }
    if (!model->runnable) {
        return std::unexpected(
            fmt::format("{} is not installed yet. Download it from Creative Audio Models first.",
                        model->label));
    }
    // Started after the checks, so the stored time covers the generation only; a steady clock is
    // not moved by changes to the system time.
    const auto started = std::chrono::steady_clock::now();
    // Zero becomes one second and longer wishes are cut to the mode's limit: 90 seconds of
    // Ambience becomes 60.
    const std::uint32_t seconds =
        request.duration_seconds == 0 ? 1 : std::min(request.duration_seconds, *rule.max_seconds);
    // Without a given seed, the low 32 bits of the current time in milliseconds serve. The seed is
    // written into the item's script text, so a result can be asked for again.
    const std::uint32_t seed = request.seed.value_or(
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(now_unix_ms())));
    // A blank title is replaced by the first eight words of the prompt; the mode's label goes in
    // front in both cases.
    const auto wished = text::trim(request.title);
    const std::string title = fmt::format(
        "{} - {}", rule.label,
        story_title_or_default(wished.empty() ? first_words(prompt) : std::string(wished)));
    const auto output = new_story_audio_output_path(title);
    if (!output) {
        return std::unexpected(output.error());
    }
    const ca::GenerationRequest job{.prompt = prompt,
                                    .mode = request.mode,
                                    .seconds = seconds,
                                    .seed = seed,
                                    .output = *output,
                                    .cancel = cancel};
    const auto generated = run_generator(*model, job);
    // A cancel that meets a child which has just written its file and ended, but is not yet
    // reaped, stops the generator too: its file goes either way, or the library would file it.
    if (cancel->load()) {
        // The file may never have been created, so a failed removal is ignored.
        std::error_code ignored;
        fs::remove(*output, ignored);
        // A generator that already failed keeps its own error text; the general cancel message is
        // used only when it reported success.
        return std::unexpected(generated ? std::string(kCancelled) : generated.error());
    }
    if (!generated) {
        return std::unexpected(generated.error());
    }
    // A generator can report success and still leave no file; an item without audio must not be
    // filed.
    if (!fs::exists(*output)) {
        return std::unexpected(
            fmt::format("{} finished without creating an output WAV.", model->label));
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - started)
                             .count();
    // The item takes the render id as its own, so the requester can recognise it. Duration and
    // sample rate come from the WAV; if they cannot be read, the duration is the one asked for, 15
    // seconds giving 15000 ms, and the rate is 44100. The generation time is capped at the largest
    // 32-bit value instead of wrapping round.
    StoryAudioItem item{
        .id = request.render_id,
        .kind = StoryAudioKind::Sound,
        .project_id = request.project_id ? std::optional(story_project_slug(*request.project_id))
                                         : std::nullopt,
        .title = title,
        .script_text = fmt::format("{} prompt (seed {}): {}", rule.label, seed, prompt),
        .output_path = output->string(),
        .created_at_ms = now_unix_ms(),
        .duration_ms = read_wav_duration_ms(*output).value_or(seconds * 1000),
        .line_count = 0,
        .cast_count = 0,
        .generation_time_ms = static_cast<std::uint32_t>(
            std::min<std::int64_t>(elapsed, std::numeric_limits<std::uint32_t>::max())),
        .sample_rate_hz = read_wav_sample_rate(*output).value_or(44100),
        .inline_prompt_used = true,
        .audio_effect = StoryAudioEffectPreset::Clean,
        .sound_mode = request.mode,
        .source_model_id = request.model_id};
    if (auto filed = upsert_story_audio_item(item); !filed) {
        return std::unexpected(filed.error());
    }
    emit_story_audio_updated(app);
    return item;
}

Generated spawn_story_sound_generation(const shell::AppHandle& app,
                                       const GenerateStorySoundRequest& request) {
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto& registry = cancel_registry();
    {
        std::lock_guard lock(registry.mutex);
        // Registered before the task is queued, so a cancel that arrives while the job waits for a
        // thread is kept. A second job with the same id replaces this entry, which is why the
        // cleanup compares flags and not just ids.
        registry.flags[request.render_id] = cancel;
    }
    const auto settings_service = app->try_state<settings::SettingsService>();
    const auto settings =
        settings_service ? settings::read_copy(*settings_service) : settings::SettingsCopy();
    const auto runtime = app->try_state<tasks::TaskRuntime>();
    auto finished = std::make_shared<std::promise<Generated>>();
    auto answer = finished->get_future();
    const bool started =
        runtime && runtime->spawn_blocking([finished, app, settings, request, cancel] {
            finished->set_value(run_story_sound_generation(*app, *settings, request, cancel));
        });
    // This error stands when there is no task runtime or it refuses the task; a started task
    // overwrites it.
    Generated result = std::unexpected(
        std::string("Story sound generation task failed: the blocking pool is not running"));
    if (started) {
        try {
            result = answer.get();
        } catch (const std::future_error& dropped) {
            result = std::unexpected(std::string("Story sound generation task failed: ") +
                                     dropped.what());
        }
    }
    {
        // Only this job's own flag: a later job with the same id keeps its flag.
        std::lock_guard lock(registry.mutex);
        const auto found = registry.flags.find(request.render_id);
        if (found != registry.flags.end() && found->second == cancel) {
            registry.flags.erase(found);
        }
    }
    return result;
}

void cancel_story_sound_generation(std::string_view render_id) {
    auto& registry = cancel_registry();
    std::lock_guard lock(registry.mutex);
    if (const auto found = registry.flags.find(render_id); found != registry.flags.end()) {
        // Only raises the flag and returns without waiting. The entry stays until the spawning
        // function removes it, so a repeated cancel does no harm.
        found->second->store(true);
    }
}

}  // namespace wim_dax::story_studio
