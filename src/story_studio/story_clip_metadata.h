#pragma once

// A story project's folder name and its `clips.json`: read at the start of a render to find
// clips to reuse, written anew at its end.

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "story_studio/story_clip_records.h"

namespace wim_dax::story_studio {

using ReusableStoryClips = std::unordered_map<std::string, StoryClipMetadata>;

// ASCII letters, digits, '-' and '_' of the trimmed text, at most 100 of them so that a folder
// and file name built on it stays within the system's limit; a fresh UUID when none is left.
std::string story_project_slug(std::string_view text);

std::expected<StoryProjectMetadata, std::string> read_story_project_metadata(
    const std::filesystem::path& project_dir);

// Clips whose file still exists, by hash; of two with one hash the later wins. An error is
// passed on unchanged.
std::expected<ReusableStoryClips, std::string> index_reusable_story_clips(
    const std::expected<StoryProjectMetadata, std::string>& metadata);

// Replaces `clips.json` through a sibling, so that a failed write keeps the previous file.
std::expected<std::filesystem::path, std::string> write_story_project_metadata(
    const std::filesystem::path& project_dir, const StoryProjectMetadata& metadata);

// The pretty text of `clips.json`, no final line feed.
std::string story_project_metadata_text(const StoryProjectMetadata& metadata);

// At most 96 values: the largest magnitude of each run, NaN ignored, capped at 1.0.
std::vector<float> story_waveform_peaks(std::span<const float> samples);

}  // namespace wim_dax::story_studio
