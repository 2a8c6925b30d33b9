/*
 * Plain value records with no behaviour beyond comparison, passed between clip synthesis and the
 * code that reads and writes `clips.json`.
 */
#pragma once

// The records of a project's `clips.json`: the last completed render, its clips and sound cues.

#include <cstdint>
#include <string>
#include <vector>

#include "story_studio/story_audio_effect.h"

namespace wim_dax::story_studio {

enum class StorySoundCueMode { Insert, Overlay };

struct StoryClipMetadata {
    std::string id;
    std::uint32_t line_number = 0;
    std::string speaker;
    std::string text;
    // Digest of speaker, text and voice settings, and the key under which a later render finds
    // this clip.
    std::string hash;
    std::string file_path;
    std::uint32_t duration_ms = 0;
    // Clip synthesis leaves this at 0, because one clip alone does not know its place in the
    // render.
    std::uint32_t offset_ms = 0;
    std::vector<float> waveform_peaks;

    bool operator==(const StoryClipMetadata&) const = default;
};

struct StorySoundCueMetadata {
    std::string sound_id;
    std::string title;
    StorySoundCueMode mode = StorySoundCueMode::Insert;
    std::string output_path;
    std::uint32_t offset_ms = 0;
    std::uint32_t duration_ms = 0;

    bool operator==(const StorySoundCueMetadata&) const = default;
};

struct StoryProjectMetadata {
    std::string project_id;
    std::string render_id;
    std::string title;
    std::string output_path;
    std::uint32_t pause_ms_between_lines = 0;
    StoryAudioEffectPreset audio_effect = StoryAudioEffectPreset::Clean;
    std::uint32_t sample_rate_hz = 24000;
    std::vector<StoryClipMetadata> clips;
    std::vector<StorySoundCueMetadata> sound_cues;

    // Compares every field, including each clip and its peaks; a NaN peak would make a record
    // unequal to itself.
    bool operator==(const StoryProjectMetadata&) const = default;
};

}  // namespace wim_dax::story_studio
