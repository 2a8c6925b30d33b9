#pragma once

// Mixing a story's timeline of clips, pauses and sound cues into one WAV file at 24000 Hz.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "story_studio/story_audio_effect.h"
#include "story_studio/story_clip_records.h"

namespace wim_dax::story_studio {

struct StoryAssemblyCue {
    std::string sound_id;
    std::string title;
    std::filesystem::path output_path;
    bool overlay = false;
};

struct StoryAssemblyPause {
    std::uint32_t pause_ms = 0;
};

struct StoryAssemblyAudio {
    std::optional<std::uint64_t> clip_index;   // a line clip; none for a sound cue
    std::vector<std::filesystem::path> files;  // decoded and joined into one piece
    std::optional<StoryAssemblyCue> cue;
    bool advance = true;  // the cursor moves to the end of the piece
};

using StoryAssemblyItem = std::variant<StoryAssemblyPause, StoryAssemblyAudio>;

struct StoryClipPlacement {
    std::uint64_t clip_index = 0;
    std::vector<float> waveform_peaks;
    std::uint32_t duration_ms = 0;
    std::uint32_t offset_ms = 0;
};

struct StoryAssemblyResult {
    std::vector<StoryClipPlacement> clips;
    std::uint32_t duration_ms = 0;
    std::vector<StorySoundCueMetadata> sound_cues;
};

// The files decoded at the story rate, one after the other; the first failure.
std::expected<std::vector<float>, std::string> decode_joined_story_audio(
    std::span<const std::filesystem::path> files);

// Scales the samples so that the loudest is 0.95 when it is louder; NaN is ignored.
void limit_story_peak(std::span<float> samples);

// The output file is written only on success, at the very end.
std::expected<StoryAssemblyResult, std::string> assemble_story_render(
    std::span<const StoryAssemblyItem> items, const std::filesystem::path& output_path,
    const std::atomic<bool>& cancel, StoryAudioEffectPreset effect);

}  // namespace wim_dax::story_studio
