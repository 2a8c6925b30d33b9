/*
 * Describes the story studio's enums and records to the generic bindings by specializing
 * `EnumNames` and `RecordTraits`. An enum's table gives its text names; a record's table has a
 * `fields` function that hands a visitor each listed member in turn, with its name, its presence
 * rule and a reference to it. One list of members can thus serve a reader that fills the record
 * and a writer that only looks at it. A member left out of its list is not seen by either, and
 * nothing here makes that a compile error.
 */
#pragma once

// The boundary tables of the story studio's records; their JSON readers and writers are made
// from these. Include only where a reader or writer is instantiated.

#include <array>
#include <string_view>

#include "bindings/record_traits.h"
#include "bindings/type_table.h"
#include "story_studio/render_queue.h"
#include "story_studio/story_audio_item.h"
#include "story_studio/story_clip_records.h"
#include "story_studio/story_command_requests.h"
#include "story_studio/story_render_records.h"
#include "story_studio/story_render_request.h"

namespace wim_dax::bindings {

// Takes the name from the member's identifier, so `WIM_DAX_FIELD(title, Presence::Required)`
// becomes `f(FieldInfo{"title", Presence::Required}, r.title)`. Renaming a member therefore also
// changes the name given to the bindings, and with it how stored files are read. The expansion
// uses `f` and `r` directly, so the parameters of `fields` must keep these names.
#define WIM_DAX_FIELD(member, presence) f(FieldInfo{#member, presence}, r.member)

template <>
struct EnumNames<story_studio::StoryAudioEffectPreset> {
    static constexpr std::string_view name = "StoryAudioEffectPreset";
    static constexpr std::string_view module_path = "commands::story_studio";
    static constexpr RenameRule rename_all = RenameRule::SnakeCase;
    // The names are spelled out in the snake case that `rename_all` declares. The size is fixed by
    // hand: with fewer than four names the array would still compile and end in an empty one.
    static constexpr std::array<std::string_view, 4> names{"clean", "voice_polish", "radio",
                                                           "warm_room"};
};

template <>
struct EnumNames<story_studio::StoryAudioKind> {
    static constexpr std::string_view name = "StoryAudioKind";
    static constexpr std::string_view module_path = "commands::story_studio";
    static constexpr RenameRule rename_all = RenameRule::SnakeCase;
    // A finished story render is stored with the kind `StoryRender`, the first name here.
    static constexpr std::array<std::string_view, 2> names{"story_render", "sound"};
};

template <>
struct EnumNames<story_studio::StorySoundMode> {
    static constexpr std::string_view name = "StorySoundMode";
    static constexpr std::string_view module_path = "commands::story_studio";
    static constexpr RenameRule rename_all = RenameRule::SnakeCase;
    // Taken from the constant that belongs to the mode, so the names are kept in one place. The
    // size must match that constant, or the copy does not compile.
    static constexpr std::array<std::string_view, 5> names = story_studio::kStorySoundModeNames;
};

template <>
struct EnumNames<story_studio::StorySoundCueMode> {
    static constexpr std::string_view name = "StorySoundCueMode";
    static constexpr std::string_view module_path = "story_studio";
    static constexpr RenameRule rename_all = RenameRule::SnakeCase;
    // Tells whether a cue came from a sound put between the speech or from one laid over it.
    static constexpr std::array<std::string_view, 2> names{"insert", "overlay"};
};

template <>
struct RecordTraits<story_studio::StoryCastMember> {
    static constexpr std::string_view name = "StoryCastMember";
    static constexpr std::string_view module_path = "commands::story_studio";
    // `R` is deduced with its constness: a writer can pass a const record and a reader a mutable
    // one through the same body. The other tables rely on this too.
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        // The render looks a speaker's preset up by the name in lower-case ASCII, so names that
        // differ only in ASCII case mean the same character.
        WIM_DAX_FIELD(character_name, Presence::Required);
        WIM_DAX_FIELD(preset_id, Presence::Required);
    }
};

template <>
struct RecordTraits<story_studio::StoryLineInstructionOverride> {
    static constexpr std::string_view name = "StoryLineInstructionOverride";
    static constexpr std::string_view module_path = "commands::story_studio";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        // Refers to the script line's own number, by which the render finds the instruction, and
        // not to the count of rendered lines.
        WIM_DAX_FIELD(line_number, Presence::Required);
        WIM_DAX_FIELD(style_instructions, Presence::Required);
    }
};

template <>
struct RecordTraits<story_studio::StoryRenderRequest> {
    static constexpr std::string_view name = "StoryRenderRequest";
    static constexpr std::string_view module_path = "commands::story_studio";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(render_id, Presence::Required);
        // The project id, the line instructions and the audio effect are the fields marked
        // `Defaulted`; the others must be given.
        WIM_DAX_FIELD(project_id, Presence::Defaulted);
        WIM_DAX_FIELD(title, Presence::Required);
        WIM_DAX_FIELD(cast, Presence::Required);
        WIM_DAX_FIELD(script_text, Presence::Required);
        // In milliseconds; the render cuts values above 10000 down to 10000.
        WIM_DAX_FIELD(pause_ms_between_lines, Presence::Required);
        WIM_DAX_FIELD(line_instructions, Presence::Defaulted);
        WIM_DAX_FIELD(audio_effect, Presence::Defaulted);
    }
};

// One library entry, used for story renders and for single sounds alike, which is why fields that
// suit only one of them are not marked `Required`.
template <>
struct RecordTraits<story_studio::StoryAudioItem> {
    static constexpr std::string_view name = "StoryAudioItem";
    static constexpr std::string_view module_path = "commands::story_studio";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(id, Presence::Required);
        WIM_DAX_FIELD(kind, Presence::Defaulted);
        WIM_DAX_FIELD(project_id, Presence::Defaulted);
        WIM_DAX_FIELD(title, Presence::Required);
        WIM_DAX_FIELD(script_text, Presence::Required);
        WIM_DAX_FIELD(line_instructions, Presence::Defaulted);
        // Text made from the file's path by a lossy UTF-8 conversion, so a path that is not valid
        // UTF-8 differs from the name on disk.
        WIM_DAX_FIELD(output_path, Presence::Required);
        WIM_DAX_FIELD(clips_path, Presence::Defaulted);
        WIM_DAX_FIELD(created_at_ms, Presence::Required);
        WIM_DAX_FIELD(duration_ms, Presence::Required);
        // For a story render this is the number of lines in the validated plan, the same total
        // that its progress reports use.
        WIM_DAX_FIELD(line_count, Presence::Required);
        WIM_DAX_FIELD(cast_count, Presence::Defaulted);
        // For a story render, the time from the start of the call to the making of this entry,
        // including a wait for the project's lock.
        WIM_DAX_FIELD(generation_time_ms, Presence::Defaulted);
        WIM_DAX_FIELD(sample_rate_hz, Presence::Defaulted);
        WIM_DAX_FIELD(expression_tags_used, Presence::Defaulted);
        WIM_DAX_FIELD(inline_prompt_used, Presence::Defaulted);
        WIM_DAX_FIELD(audio_effect, Presence::Defaulted);
        // A story render leaves this and the source model empty.
        WIM_DAX_FIELD(sound_mode, Presence::Defaulted);
        WIM_DAX_FIELD(source_model_id, Presence::Defaulted);
        WIM_DAX_FIELD(starred, Presence::Required);
    }
};

// One spoken piece as kept in the project's metadata, from which the next render of the project
// builds its index of reusable clips.
template <>
struct RecordTraits<story_studio::StoryClipMetadata> {
    static constexpr std::string_view name = "StoryClipMetadata";
    static constexpr std::string_view module_path = "story_studio";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(id, Presence::Required);
        WIM_DAX_FIELD(line_number, Presence::Required);
        WIM_DAX_FIELD(speaker, Presence::Required);
        WIM_DAX_FIELD(text, Presence::Required);
        // The digest by which a later render tells whether a piece would sound the same; a change
        // of speaker, text or preset gives another one.
        WIM_DAX_FIELD(hash, Presence::Required);
        WIM_DAX_FIELD(file_path, Presence::Required);
        // Duration and offset are set from the finished mix, so they describe the clip's place in
        // the story file. The peaks are taken from the mix only if the clip had none.
        WIM_DAX_FIELD(duration_ms, Presence::Required);
        WIM_DAX_FIELD(offset_ms, Presence::Required);
        WIM_DAX_FIELD(waveform_peaks, Presence::Required);
    }
};

template <>
struct RecordTraits<story_studio::StorySoundCueMetadata> {
    static constexpr std::string_view name = "StorySoundCueMetadata";
    static constexpr std::string_view module_path = "story_studio";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(sound_id, Presence::Required);
        WIM_DAX_FIELD(title, Presence::Required);
        WIM_DAX_FIELD(mode, Presence::Required);
        WIM_DAX_FIELD(output_path, Presence::Required);
        WIM_DAX_FIELD(offset_ms, Presence::Required);
        WIM_DAX_FIELD(duration_ms, Presence::Required);
    }
};

// The state one render of a project leaves for the next. It is written after the mix and read back
// under the same project lock.
template <>
struct RecordTraits<story_studio::StoryProjectMetadata> {
    static constexpr std::string_view name = "StoryProjectMetadata";
    static constexpr std::string_view module_path = "story_studio";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(project_id, Presence::Required);
        WIM_DAX_FIELD(render_id, Presence::Required);
        WIM_DAX_FIELD(title, Presence::Required);
        WIM_DAX_FIELD(output_path, Presence::Required);
        // The pause actually used, after the cut to 10000, which may be less than the request
        // asked for.
        WIM_DAX_FIELD(pause_ms_between_lines, Presence::Required);
        WIM_DAX_FIELD(audio_effect, Presence::Required);
        WIM_DAX_FIELD(sample_rate_hz, Presence::Required);
        WIM_DAX_FIELD(clips, Presence::Required);
        // The one field of this table not marked `Required`; metadata with clips but no cues is
        // still meant to be readable.
        WIM_DAX_FIELD(sound_cues, Presence::Defaulted);
    }
};

template <>
struct RecordTraits<story_studio::StoryRenderJobSummary> {
    static constexpr std::string_view name = "StoryRenderJobSummary";
    static constexpr std::string_view module_path = "commands::story_studio";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(render_id, Presence::Required);
        WIM_DAX_FIELD(title, Presence::Required);
        WIM_DAX_FIELD(status, Presence::Required);
        WIM_DAX_FIELD(created_at_ms, Presence::Required);
        WIM_DAX_FIELD(queued_at_ms, Presence::Required);
        // This field, the speaker, the error and the queue position carry `RequiredInArray`
        // instead of `Required`. The speaker and the error are cleared when a job is cancelled.
        WIM_DAX_FIELD(started_at_ms, Presence::RequiredInArray);
        // Starts from 1 for the first line; 0 is reported while the render is still validating.
        WIM_DAX_FIELD(current_line, Presence::Required);
        WIM_DAX_FIELD(total_lines, Presence::Required);
        WIM_DAX_FIELD(speaker, Presence::RequiredInArray);
        WIM_DAX_FIELD(error, Presence::RequiredInArray);
        WIM_DAX_FIELD(queue_position, Presence::RequiredInArray);
    }
};

template <>
struct RecordTraits<story_studio::StoryRenderEnqueueResult> {
    static constexpr std::string_view name = "StoryRenderEnqueueResult";
    static constexpr std::string_view module_path = "commands::story_studio";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(render_id, Presence::Required);
        WIM_DAX_FIELD(queue_position, Presence::Required);
    }
};

template <>
struct RecordTraits<story_studio::StoryRenderOutput> {
    static constexpr std::string_view name = "StoryRenderOutput";
    static constexpr std::string_view module_path = "story_studio";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(render_id, Presence::Required);
        // Holds the same text as the library entry's path, with the same lossy conversion.
        WIM_DAX_FIELD(output_path, Presence::Required);
        WIM_DAX_FIELD(duration_ms, Presence::Required);
        WIM_DAX_FIELD(line_count, Presence::Required);
    }
};

template <>
struct RecordTraits<story_studio::StoryRenderProgress> {
    static constexpr std::string_view name = "StoryRenderProgress";
    static constexpr std::string_view module_path = "story_studio";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(render_id, Presence::Required);
        // For a story of three lines the reports run 0, 1, 2, 3 and then stay at 3 for assembling
        // and complete.
        WIM_DAX_FIELD(current_line, Presence::Required);
        WIM_DAX_FIELD(total_lines, Presence::Required);
        // An optional value that is nevertheless marked `Required`, unlike the speaker of the job
        // summary. It is empty in reports that belong to no single line.
        WIM_DAX_FIELD(speaker, Presence::Required);
        // The word given to the progress report, not the job's status: `validating` appears here
        // while the job itself counts as rendering.
        WIM_DAX_FIELD(status, Presence::Required);
    }
};

template <>
struct RecordTraits<story_studio::CreateSpeechAudioRequest> {
    static constexpr std::string_view name = "CreateSpeechAudioRequest";
    static constexpr std::string_view module_path = "commands::story_studio";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(render_id, Presence::Required);
        WIM_DAX_FIELD(title, Presence::Required);
        WIM_DAX_FIELD(text, Presence::Required);
        // A nested record in its input form, `TtsVoicePresetInput`, not the `TtsVoicePreset` that
        // clips are rendered with.
        WIM_DAX_FIELD(preset, Presence::Required);
    }
};

template <>
struct RecordTraits<story_studio::ProcessStoryAudioRequest> {
    static constexpr std::string_view name = "ProcessStoryAudioRequest";
    static constexpr std::string_view module_path = "commands::story_studio";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(id, Presence::Required);
        // Both rates are marked `Required` although the struct gives them starting values, so a
        // request has to name them; only the effect may fall back.
        WIM_DAX_FIELD(playback_rate, Presence::Required);
        WIM_DAX_FIELD(sample_rate_hz, Presence::Required);
        WIM_DAX_FIELD(audio_effect, Presence::Defaulted);
    }
};

template <>
struct RecordTraits<story_studio::GenerateStorySoundRequest> {
    static constexpr std::string_view name = "GenerateStorySoundRequest";
    static constexpr std::string_view module_path = "commands::story_studio";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(render_id, Presence::Required);
        WIM_DAX_FIELD(project_id, Presence::Defaulted);
        WIM_DAX_FIELD(title, Presence::Required);
        WIM_DAX_FIELD(prompt, Presence::Required);
        WIM_DAX_FIELD(model_id, Presence::Required);
        WIM_DAX_FIELD(mode, Presence::Required);
        WIM_DAX_FIELD(duration_seconds, Presence::Required);
        // An optional number, so a seed of 0 is distinct from no seed.
        WIM_DAX_FIELD(seed, Presence::RequiredInArray);
    }
};

template <>
struct RecordTraits<story_studio::PrepareStableAudio3Request> {
    static constexpr std::string_view name = "PrepareStableAudio3Request";
    static constexpr std::string_view module_path = "commands::story_studio";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        // Required even though the struct starts at `Sfx`: the caller has to name the mode.
        WIM_DAX_FIELD(mode, Presence::Required);
    }
};

#undef WIM_DAX_FIELD

}  // namespace wim_dax::bindings
