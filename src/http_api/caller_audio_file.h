#pragma once

// The audio a caller of the local API names by path: a media file of at most 1 GiB (the jobs
// hold the decoded samples in memory).

#include <cstdint>

#include "file_transcription/media_paths.h"
#include "http_api/failure_status.h"
#include "platform/file_access/caller_files.h"

namespace wim_dax::http_api {

inline constexpr file_access::InputFileKind kCallerAudioFile{
    .noun = "audio file",
    .extensions = file_transcription::kMediaExtensions,
    .max_bytes = std::uint64_t{1} << 30};

// The caller's file that the WAV reader or ffmpeg refuses (a file cut short, too long, holding
// no samples or no numbers) is the caller's mistake; anything else that fails a job, ffmpeg
// that cannot be started among it, is the program's own.
inline constexpr CallerMistake kUnreadableAudio[] = {
    {.opening = "Failed reading WAV "},
    {.opening = "Failed to open WAV file "},
    {.opening = "WAV file '"},
    {.opening = "Audio file '"},
    {.opening = "Audio file not found: "},
    {.opening = "Audio file did not contain usable samples."},
    {.opening = "ffmpeg exited with status "},
    {.opening = "ffmpeg produced no audio data"},
    {.opening = "ffmpeg output byte length "},
};

}  // namespace wim_dax::http_api
