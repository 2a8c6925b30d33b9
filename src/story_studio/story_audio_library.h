#pragma once

// The story audio library: the WAV files at the top of the stories directory and the index
// `story-audio-index.json` beside them, kept in step at every load. One process-wide lock
// serialises every load, change and save, so that no thread writes a list lacking another's
// change.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "story_studio/story_audio_item.h"

namespace wim_dax::story_studio {

using StoryAudioItems = std::vector<StoryAudioItem>;

// `stories` in the application data directory, created with its parents.
std::expected<std::filesystem::path, std::string> stories_dir();

// `<stories directory>/<slug>-<uuid>.wav`; the slug keeps at most 100 characters.
std::expected<std::filesystem::path, std::string> new_story_audio_output_path(
    std::string_view title);

std::string story_title_or_default(std::string_view title);

// Milliseconds since 1970; 0 before 1970 or past the signed 64-bit range.
std::int64_t unix_ms_at(std::chrono::system_clock::time_point time);
std::int64_t now_unix_ms();

// Starred first, then newest first; ties keep their order.
void sort_into_library_order(StoryAudioItems& items);

// The index reconciled with the folder, in library order; the index is rewritten when that
// changed anything.
std::expected<StoryAudioItems, std::string> load_story_audio_items();

// Writes the index from `items` in library order.
std::expected<void, std::string> save_story_audio_index(const StoryAudioItems& items);

// Replaces every entry with the same id or output path by `item`.
std::expected<void, std::string> upsert_story_audio_item(const StoryAudioItem& item);

// Loads, lets `change` edit the list, and saves it, all under the library lock. A failure of
// `change` is returned and nothing is saved.
std::expected<StoryAudioItems, std::string> modify_story_audio_items(
    const std::function<std::expected<void, std::string>(StoryAudioItems&)>& change);

// From the header alone.
std::expected<std::uint32_t, std::string> read_wav_duration_ms(const std::filesystem::path& path);
std::expected<std::uint32_t, std::string> read_wav_sample_rate(const std::filesystem::path& path);

}  // namespace wim_dax::story_studio
