#pragma once

// The audio a caller of the local API names by path: a media file of at most 1 GiB (the jobs
// hold the decoded samples in memory).

#include <cstdint>

#include "file_transcription/media_paths.h"
#include "platform/file_access/caller_files.h"

namespace wim_dax::http_api {

inline constexpr file_access::InputFileKind kCallerAudioFile{
    .noun = "audio file",
    .extensions = file_transcription::kMediaExtensions,
    .max_bytes = std::uint64_t{1} << 30};

}  // namespace wim_dax::http_api
