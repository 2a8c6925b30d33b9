#pragma once

// What POST /v1/audio/transcribe-file runs: the transcribe_file command's job with the
// application's shared sidecar manager and correction store.

#include <expected>
#include <string>
#include <string_view>

#include "history/speech_analysis_services.h"
#include "platform/file_access/file_source.h"

namespace wim_dax::http_api {

inline constexpr std::string_view kNoSidecarManager = "SidecarManager not ready.";
inline constexpr std::string_view kNoCorrectionStore = "CorrectionStore not ready.";

// A refusal with the status that carries it: 503 for a shared object that is not registered,
// 400 for a file that cannot be read as the audio it claims to be, 500 for the job's own failure.
struct AudioFileFailure {
    int status = 500;
    std::string message;
};

class AudioFileTranscriber {
public:
    virtual ~AudioFileTranscriber() = default;

    // Blocks until the file is transcribed; a checked file is read through its descriptor.
    virtual std::expected<history::TranscriptionFileResult, AudioFileFailure> transcribe_file(
        const file_access::FileSource& input) = 0;
};

}  // namespace wim_dax::http_api
