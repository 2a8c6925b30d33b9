#pragma once

// One spoken piece of a line as one clip file: named by the digest of everything that decides
// how it sounds, reused from the project's previous render while that digest stays the same,
// otherwise spoken, joined, peak-limited and written.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "settings/voice_presets.h"
#include "story_studio/render_queue.h"
#include "story_studio/story_assembly.h"
#include "story_studio/story_clip_metadata.h"
#include "story_studio/story_speech.h"

namespace wim_dax::story_studio {

// The compact, key-sorted JSON text that the clip hash is taken of.
std::string clip_hash_key_text(const std::string& speaker, const std::string& text,
                               const settings::TtsVoicePreset& preset);

// SHA-256 of the key text, as 64 lower-case hexadecimal digits.
std::string clip_content_hash(const std::string& speaker, const std::string& text,
                              const settings::TtsVoicePreset& preset);

struct StoryClipPiece {
    std::uint32_t line_number = 0;  // the render's line number, from 1
    std::uint32_t part_number = 0;  // the piece's place in its line, from 0
    std::uint64_t clip_index = 0;   // its place in the render's clip list
    std::string speaker;
    std::string text;
    settings::TtsVoicePreset preset;  // the line's style instruction already applied
};

struct StoryRenderedClip {
    StoryAssemblyAudio item;
    StoryClipMetadata metadata;
};

std::expected<StoryRenderedClip, std::string> render_story_clip(
    const StoryClipPiece& piece, const std::filesystem::path& clips_dir,
    const ReusableStoryClips& reusable, StorySpeech& speech, const StoryCancelFlag& cancel);

}  // namespace wim_dax::story_studio
