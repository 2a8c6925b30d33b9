#pragma once

// Media files that are not WAV as mono float samples, decoded by the ffmpeg program, and the
// choice of that program.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_access/file_source.h"

namespace wim_dax::file_transcription {

// A bundled "wim-dax-ffmpeg-x86_64-unknown-linux-gnu" or "wim-dax-ffmpeg" in `dir`, in that
// order, else "ffmpeg" from PATH.
std::string resolve_ffmpeg_binary_in(const std::filesystem::path& dir);
// The same beside the running executable.
std::string resolve_ffmpeg_binary();

// How the refusals of a file's own length or samples start: "Audio file '<path>'".
std::string ffmpeg_audio_label(const file_access::FileSource& input);

// Blocks until ffmpeg ends. A file declaring more than the WAV frame limit is refused before it
// is decoded, and one that passes the limit while decoding is refused when it does, ffmpeg
// stopped; samples that are no finite numbers are refused too. The path is always read as a local
// file, never as another of ffmpeg's protocols; a checked source is read through its descriptor,
// which ffmpeg inherits.
std::expected<std::vector<float>, std::string> decode_audio_with_ffmpeg(
    const std::string& program, const file_access::FileSource& input, std::uint32_t rate);

}  // namespace wim_dax::file_transcription
