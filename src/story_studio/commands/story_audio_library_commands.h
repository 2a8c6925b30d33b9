#pragma once

// The library page's commands over the story audio index: list, star, rename and delete. Every
// change goes through the library's locked update and is announced with `story-audio-updated`.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/shell/app.h"
#include "story_studio/story_audio_library.h"

namespace wim_dax::story_studio {

std::expected<StoryAudioItems, std::string> list_story_audio();

std::expected<StoryAudioItem, std::string> toggle_story_audio_starred(shell::App& app,
                                                                      std::string_view id);

// Also the operation of `update_story_audio_title`.
std::expected<StoryAudioItem, std::string> rename_story_audio(shell::App& app, std::string_view id,
                                                              std::string_view title);

// Removes the entry; its WAV file goes only when it lies inside `stories`, its clip folder only
// when that is a strict sub-folder of `stories` no other entry still uses.
std::expected<void, std::string> delete_story_audio(shell::App& app, std::string_view id);

// Whether `path`, made canonical as far as it exists, lies strictly inside `root`.
bool lies_strictly_inside(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace wim_dax::story_studio
