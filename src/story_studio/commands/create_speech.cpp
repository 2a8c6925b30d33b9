/*
 * Turns one text into a finished story audio file and a library entry, on a detached thread. The
 * command checks the text and preset, starts the thread and answers at once with the render id.
 * The thread renders the text to chunk files, assembles them into one output, deletes the chunks
 * and files the entry under that same id. Success is announced at the end of the run, and failure
 * by the thread body after logging it, because no caller is left to receive the error.
 */
#include "story_studio/commands/create_speech.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>

#include "platform/log/log.h"
#include "platform/text/char_class.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "platform/threads/thread.h"
#include "story_studio/story_assembly.h"
#include "story_studio/story_audio_files.h"
#include "story_studio/story_audio_library.h"
#include "story_studio/story_render_jobs.h"
#include "story_studio/story_speech.h"
#include "tts/voice_preset_input.h"

namespace wim_dax::story_studio {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLog = "wim_dax::story_studio";
constexpr std::size_t kCreateSpeechStack = 64 * 1024 * 1024;

// Scans for an opening mark followed by something other than white space before the closing mark.
// "[ ] [sigh]" gives true through its second pair, while "[ ]" and "[sigh" give false. Pairs do
// not nest: a second opening mark inside a pair counts as content, so "[[]" gives true.
bool tagged_with(std::string_view text, char open, char close) {
    bool inside = false;
    bool content = false;
    for (std::size_t at = 0; at < text.size();) {
        const auto c = text::decode_utf8_at(text, at);
        at += c.length;
        if (!inside) {
            inside = c.code == static_cast<char32_t>(open);
            content = false;
        } else if (c.code == static_cast<char32_t>(close)) {
            if (content) {
                return true;
            }
            // A blank pair ends here and the scan goes on, since a later pair may still hold
            // something.
            inside = false;
        } else if (!text::is_white_space(c.code)) {
            content = true;
        }
    }
    return false;
}

std::expected<void, std::string> run_create_speech(shell::App& app,
                                                   const CreateSpeechAudioRequest& request) {
    // The trimmed copy is used for rendering, for the stored script and for the tag check, so the
    // entry shows exactly the text that was spoken.
    const std::string text(text::trim(request.text));
    const auto started = std::chrono::steady_clock::now();
    const auto preset = tts::tts_voice_preset_from_input(request.preset, std::nullopt);
    if (!preset) {
        return std::unexpected(preset.error());
    }
    const auto speech = app.try_state<StorySpeech>();
    if (!speech) {
        return std::unexpected(std::string("TTS manager is not initialized."));
    }
    const auto cancel = std::make_shared<std::atomic<bool>>(false);  // nothing raises it
    const auto chunks = speech->render_chunks(text, preset->locale_snapshot, preset->voice_id,
                                              *preset, "create_speech_generate", cancel);
    if (!chunks) {
        return std::unexpected(chunks.error());
    }
    // The chunks are temporary files this function has to remove. From here on a return must come
    // after this call, or they stay on disk; a file that cannot be removed is ignored.
    const auto remove_chunks = [&] {
        for (const auto& chunk : *chunks) {
            std::error_code ignored;
            fs::remove(chunk, ignored);
        }
    };
    const auto output = new_story_audio_output_path(request.title);
    if (!output) {
        remove_chunks();
        return std::unexpected(output.error());
    }
    // All chunks go in as the files of a single clip, in the order they were rendered.
    const std::vector<StoryAssemblyItem> items{
        StoryAssemblyAudio{.clip_index = 0, .files = *chunks}};
    const auto assembled =
        assemble_story_render(items, *output, *cancel, StoryAudioEffectPreset::Clean);
    // Placed after assembly, which reads the chunks, and before its result is checked, so that
    // success and failure both clean up.
    remove_chunks();
    if (!assembled) {
        return std::unexpected(assembled.error());
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - started)
                             .count();
    // The entry takes the render id already given to the caller, which lets the caller find it
    // once the update is announced. The generation time covers rendering and assembly and is
    // clamped before narrowing: 5,000,000,000 ms would be stored as 4,294,967,295 instead of
    // wrapping round.
    const StoryAudioItem item{
        .id = request.render_id,
        .kind = StoryAudioKind::StoryRender,
        .title = story_title_or_default(request.title),
        .script_text = text,
        .output_path = output->string(),
        .created_at_ms = now_unix_ms(),
        .duration_ms = assembled->duration_ms,
        .line_count = 1,
        .cast_count = 1,
        .generation_time_ms = static_cast<std::uint32_t>(
            std::clamp<std::int64_t>(elapsed, 0, std::numeric_limits<std::uint32_t>::max())),
        .sample_rate_hz = kStorySampleRate,
        .expression_tags_used = has_expression_tag(text),
        .inline_prompt_used = preset->tuning.style_instructions &&
                              !text::trim(*preset->tuning.style_instructions).empty(),
        .audio_effect = StoryAudioEffectPreset::Clean};
    // Filed before the announcement, so a listener that reloads the library finds the new entry.
    if (auto filed = upsert_story_audio_item(item); !filed) {
        return std::unexpected(filed.error());
    }
    emit_story_audio_updated(app);
    return {};
}

}  // namespace

bool has_expression_tag(std::string_view text) {
    return tagged_with(text, '[', ']') || tagged_with(text, '(', ')');
}

std::expected<StoryRenderEnqueueResult, std::string> generate_create_speech_audio(
    const shell::AppHandle& app, const CreateSpeechAudioRequest& request) {
    // Text and preset are checked here, on the caller's thread, because an error found later can
    // only reach the log. The run converts the preset again for its own use.
    if (text::trim(request.text).empty()) {
        return std::unexpected(std::string("Enter speech text before generating audio."));
    }
    if (auto checked = tts::tts_voice_preset_from_input(request.preset, std::nullopt); !checked) {
        return std::unexpected(checked.error());
    }
    // Detached: it holds the application and a copy of the request.
    auto started = threads::spawn_detached(
        {.name = "create-speech-generate", .stack_size = kCreateSpeechStack}, [app, request] {
            if (auto generated = run_create_speech(*app, request); !generated) {
                log::warn(kLog, "Create Speech generation failed: {}", generated.error());
                emit_story_audio_updated(*app);
            }
        });
    // A thread that failed to start is announced too, as its body will not run to do so.
    if (!started) {
        const std::string message =
            "Failed to start Create Speech generation thread: " + started.error();
        log::warn(kLog, "{}", message);
        emit_story_audio_updated(*app);
        return std::unexpected(message);
    }
    // The position is a fixed 1, since this run does not enter the render queue.
    return StoryRenderEnqueueResult{.render_id = request.render_id, .queue_position = 1};
}

}  // namespace wim_dax::story_studio
