/*
 * Renders a story script into one audio file on the caller's thread. The request is validated into
 * a plan, the plan's lines are turned one by one into entries of a shared `Timeline`, and the mix
 * of that timeline gives the story file along with the place and length of the clips. Clip records
 * are matched to timeline items by index, so the two lists must grow in step. The final writes go
 * in a fixed order: story file, project metadata, library entry; a failure in one of the last two
 * removes the story file again. The project's lock is held from before the old metadata is read
 * until the function returns.
 */
#include "story_studio/story_line_render.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include <fmt/core.h>

#include "platform/text/unicode_case.h"
#include "platform/text/utf8.h"
#include "settings/field/tts_voice_presets.h"
#include "settings/settings_service.h"
#include "story_studio/story_assembly.h"
#include "story_studio/story_audio_files.h"
#include "story_studio/story_audio_library.h"
#include "story_studio/story_clip_metadata.h"
#include "story_studio/story_clip_synthesis.h"
#include "story_studio/story_file_io.h"
#include "story_studio/story_render_jobs.h"
#include "story_studio/story_script_validation.h"
#include "story_studio/story_speech.h"

namespace wim_dax::story_studio {
namespace {

namespace fs = std::filesystem;
using Failure = std::unexpected<std::string>;

// In milliseconds. A longer pause is cut rather than refused: a request for 15000 is rendered, and
// recorded in the project metadata, as 10000.
constexpr std::uint32_t kLongestPause = 10000;
constexpr const char* kCancelled = "Story rendering was cancelled.";

// Renders of one project run one at a time: from reading its `clips.json` to writing it, a
// second render of the project waits, so the two never interleave their clip files.
std::shared_ptr<std::mutex> project_lock(const fs::path& project_dir) {
    static std::mutex guard;
    // The map holds weak pointers, so a mutex lives only as long as some render holds it. The
    // entry itself stays behind expired and gets a new mutex at the next render of that project.
    static std::map<fs::path, std::weak_ptr<std::mutex>> locks;
    // Covers the lookup only. The project's mutex is locked by the caller after the return, so a
    // render waiting for its project does not keep renders of other projects from finding theirs.
    std::lock_guard lock(guard);
    auto& slot = locks[project_dir];
    auto held = slot.lock();
    if (!held) {
        held = std::make_shared<std::mutex>();
        slot = held;
    }
    return held;
}

std::expected<void, std::string> make_dir(const fs::path& dir, std::string_view failure) {
    std::error_code error;
    // A directory that already exists sets no error, so later renders of a project pass through
    // here unchanged.
    fs::create_directories(dir, error);
    if (error) {
        return Failure(fmt::format("{}{}", failure, error.message()));
    }
    return {};
}

std::uint32_t elapsed_ms(std::chrono::steady_clock::time_point start) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    // Clamped, not wrapped: a span beyond about 49.7 days would stay at 4294967295.
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(ms, 0, std::numeric_limits<std::uint32_t>::max()));
}

std::vector<settings::TtsVoicePreset> current_presets(shell::App& app) {
    const auto service = app.try_state<settings::SettingsService>();
    // Without a settings service the validation gets an empty preset list instead of the render
    // stopping here.
    return service ? settings::field::tts_voice_presets(*service)
                   : std::vector<settings::TtsVoicePreset>{};
}

// What the lines add up to. `items` is the order of the mix, with speech, sounds and pauses, while
// `clips` has spoken pieces only. For speech, sound, speech there are three items but the clip
// indices 0 and 1. Nothing in `clips` may be moved or dropped before the mix results are copied
// back by index.
struct Timeline {
    std::vector<StoryAssemblyItem> items;
    std::vector<StoryClipMetadata> clips;
};

// Appends one line's segments in script order and stops at the first failure. Entries already
// appended need no undoing, as the caller gives up the whole timeline then.
std::expected<void, std::string> place_line(const StoryRenderPlan& plan,
                                            const StoryScriptLine& line, std::uint32_t number,
                                            const fs::path& clips_dir,
                                            const ReusableStoryClips& reusable, StorySpeech& speech,
                                            const StoryCancelFlag& cancel, Timeline& timeline) {
    for (std::uint32_t part = 0; part < line.segments.size(); ++part) {
        const auto& segment = line.segments[part];
        if (const auto* tag = std::get_if<StorySoundTag>(&segment)) {
            // Relies on the plan holding a sound for the id of each tag in its lines; an unknown
            // id has no handling here.
            const auto& sound = plan.sound_list.at(tag->id);
            if (!story_path_exists(sound.output_path)) {
                return Failure(fmt::format("Sound '{}' file is missing.", sound.title));
            }
            // A sound has no clip index, so the copying of mix results into clip records does not
            // concern it. `advance` is set exactly when the tag is not an overlay.
            timeline.items.push_back(
                StoryAssemblyAudio{.clip_index = std::nullopt,
                                   .files = {sound.output_path},
                                   .cue = StoryAssemblyCue{.sound_id = sound.id,
                                                           .title = sound.title,
                                                           .output_path = sound.output_path,
                                                           .overlay = tag->overlay},
                                   .advance = !tag->overlay});
            continue;
        }
        // `part` counts sounds too, `clip_index` does not: in speech, sound, speech the spoken
        // parts are 0 and 2, but their clip indices follow each other. A line with spoken text
        // must have a speaker. The preset is looked up by the name in lower-case ASCII, so "Anna"
        // and "ANNA" speak with the same voice.
        StoryClipPiece piece{.line_number = number,
                             .part_number = part,
                             .clip_index = timeline.clips.size(),
                             .speaker = *line.speaker,
                             .text = std::get<StorySpokenText>(segment).text,
                             .preset = plan.cast_presets.at(text::to_lower_ascii(*line.speaker))};
        // Looked up by the script line's own `line_number`, not by `number`, the place among the
        // rendered lines. The instruction replaces the style in this piece's copy of the preset
        // only. It must be set before the clip is rendered, because the clip's hash is taken over
        // the preset.
        if (const auto instruction = plan.line_instructions.find(line.line_number);
            instruction != plan.line_instructions.end()) {
            piece.preset.tuning.style_instructions = instruction->second;
        }
        auto clip = render_story_clip(piece, clips_dir, reusable, speech, cancel);
        if (!clip) {
            return Failure(clip.error());
        }
        // Both lists grow only after the clip succeeded, which keeps the next `clip_index` equal
        // to the place its record will get.
        timeline.items.push_back(std::move(clip->item));
        timeline.clips.push_back(std::move(clip->metadata));
    }
    return {};
}

// For paths that already return a failure or a cancellation; an error of the removal must not
// replace that message.
void remove_quietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

}  // namespace

// The request is taken by value because its script text and line instructions are moved into the
// library entry at the end.
std::expected<StoryRenderOutput, std::string> run_story_render(shell::App& app,
                                                               StoryRenderRequest request,
                                                               const StoryCancelFlag& cancel) {
    // Taken before the project lock, so the reported generation time includes any wait for another
    // render of the same project.
    const auto started = std::chrono::steady_clock::now();
    auto plan = validate_story_render(request, current_presets(app));
    if (!plan) {
        return Failure(plan.error());
    }
    auto stories = stories_dir();
    if (!stories) {
        return Failure(stories.error());
    }
    const auto project_name = story_project_slug(plan->project_key);
    // Project keys that give the same slug share one directory, and with it the clips, the
    // metadata and the lock.
    const auto project_dir = *stories / "projects" / project_name;
    const auto clips_dir = project_dir / "clips";
    if (auto made = make_dir(project_dir, "Failed to create story project: "); !made) {
        return Failure(made.error());
    }
    if (auto made = make_dir(clips_dir, "Failed to create story clip directory: "); !made) {
        return Failure(made.error());
    }
    // Declared before the guard so that it is destroyed after it: the mutex is unlocked first, and
    // only then may its last reference go.
    const auto lock = project_lock(project_dir);
    std::lock_guard project_guard(*lock);

    // Read under the lock, so an earlier render of this project has finished with the file. If
    // there is nothing to index, the empty index offers no clip for reuse.
    const auto reusable = index_reusable_story_clips(read_story_project_metadata(project_dir))
                              .value_or(ReusableStoryClips{});
    const auto total = static_cast<std::uint32_t>(plan->lines.size());
    emit_story_render_progress(app, request.render_id, 0, total, std::nullopt, "validating");
    const auto speech = app.try_state<StorySpeech>();
    if (!speech) {
        return Failure("Story Studio speech synthesis is not available.");
    }

    Timeline timeline;
    const auto pause_ms = std::min(request.pause_ms_between_lines, kLongestPause);
    for (std::uint32_t number = 1; number <= total; ++number) {
        if (cancel->load()) {
            return Failure(kCancelled);
        }
        const auto& line = plan->lines[number - 1];
        emit_story_render_progress(app, request.render_id, number, total, line.speaker,
                                   "rendering");
        if (auto placed =
                place_line(*plan, line, number, clips_dir, reusable, *speech, cancel, timeline);
            !placed) {
            return Failure(placed.error());
        }
        // Pauses stand between lines only: three lines get two, a single line none.
        if (number != total) {
            timeline.items.push_back(StoryAssemblyPause{pause_ms});
        }
    }
    // Catches a cancel that came during the last line, before the mix starts.
    if (cancel->load()) {
        return Failure(kCancelled);
    }
    emit_story_render_progress(app, request.render_id, total, total, std::nullopt, "assembling");
    auto output = new_story_audio_output_path(request.title);
    if (!output) {
        return Failure(output.error());
    }
    auto assembly = assemble_story_render(timeline.items, *output, *cancel, request.audio_effect);
    if (!assembly) {
        return Failure(assembly.error());
    }
    // Where a clip starts and how long it is in the story are settled by the mix, so its record is
    // completed here. Peaks that came with the clip are kept; only missing ones are filled in.
    for (const auto& placement : assembly->clips) {
        if (placement.clip_index >= timeline.clips.size()) {
            continue;
        }
        auto& clip = timeline.clips[placement.clip_index];
        clip.duration_ms = placement.duration_ms;
        clip.offset_ms = placement.offset_ms;
        if (clip.waveform_peaks.empty()) {
            clip.waveform_peaks = placement.waveform_peaks;
        }
    }
    // By now the mix has written the story file, so a cancel has to remove it. The flag is not
    // read after this, and a later cancel does not stop the remaining writes.
    if (cancel->load()) {
        remove_quietly(*output);
        return Failure(kCancelled);
    }
    emit_story_render_progress(app, request.render_id, total, total, std::nullopt, "complete");

    const auto title = story_title_or_default(request.title);
    const auto output_text = text::utf8_lossy(output->native());
    // Must follow the copying of offsets, since the clip records are moved out here together with
    // the sound cues.
    auto clips_path = write_story_project_metadata(
        project_dir, StoryProjectMetadata{.project_id = project_name,
                                          .render_id = request.render_id,
                                          .title = title,
                                          .output_path = output_text,
                                          .pause_ms_between_lines = pause_ms,
                                          .audio_effect = request.audio_effect,
                                          .sample_rate_hz = kStorySampleRate,
                                          .clips = std::move(timeline.clips),
                                          .sound_cues = std::move(assembly->sound_cues)});
    if (!clips_path) {
        // A story file without its entry would come back as a scanned story at the next load.
        remove_quietly(*output);
        return Failure(clips_path.error());
    }
    const auto line_count = total;
    // Built only after the story file and the project metadata are written, so the entry has both
    // paths to name. The render's id becomes the item's id.
    StoryAudioItem item{.id = request.render_id,
                        .kind = StoryAudioKind::StoryRender,
                        .project_id = project_name,
                        .title = title,
                        .script_text = std::move(request.script_text),
                        .line_instructions = std::move(request.line_instructions),
                        .output_path = output_text,
                        .clips_path = text::utf8_lossy(clips_path->native()),
                        .created_at_ms = now_unix_ms(),
                        .duration_ms = assembly->duration_ms,
                        .line_count = line_count,
                        .cast_count = static_cast<std::uint32_t>(request.cast.size()),
                        .generation_time_ms = elapsed_ms(started),
                        .sample_rate_hz = kStorySampleRate,
                        .expression_tags_used = plan->expression_tags_used,
                        .inline_prompt_used = plan->inline_prompt_used,
                        .audio_effect = request.audio_effect,
                        .sound_mode = std::nullopt,
                        .source_model_id = std::nullopt,
                        .starred = false};
    if (auto stored = upsert_story_audio_item(item); !stored) {
        remove_quietly(*output);
        return Failure(stored.error());
    }
    return StoryRenderOutput{.render_id = request.render_id,
                             .output_path = output_text,
                             .duration_ms = assembly->duration_ms,
                             .line_count = line_count};
}

}  // namespace wim_dax::story_studio
