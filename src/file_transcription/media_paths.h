#pragma once

// Which files the watch folders transcribe, and where their transcripts go.

#include <array>
#include <filesystem>
#include <string_view>

#include "settings/settings_records.h"

namespace wim_dax::file_transcription {

// The audio and video extensions files are transcribed from, in lower case.
inline constexpr std::array<std::string_view, 15> kMediaExtensions = {
    "wav", "mp3", "m4a", "aac", "ogg",  "oga",  "wma", "mp4",
    "mov", "m4v", "mkv", "3gp", "flac", "opus", "webm"};

// The extension after the last dot of the file name (not a leading one) is one of the 15
// audio and video extensions, in any ASCII case.
bool is_supported_media_path(const std::filesystem::path& path);

// "txt", "srt" or "vtt".
std::string_view output_extension(settings::WatchFolderOutputFormat format);

// The source with its extension replaced (or added) by the format's.
std::filesystem::path transcript_path(const std::filesystem::path& source,
                                      settings::WatchFolderOutputFormat format);

// Component-wise: `path` is `folder` or lies below it.
bool lies_within(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace wim_dax::file_transcription
