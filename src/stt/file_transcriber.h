#pragma once

// What a caller above the engines needs to transcribe a whole file: the manager's one call, so
// that it compiles none of the engines' headers.

#include <expected>
#include <string>

#include "settings/settings_types.h"
#include "stt/live_session.h"
#include "stt/transcription_output.h"

namespace wim_dax::stt {

class FileTranscriber {
public:
    virtual ~FileTranscriber() = default;

    // A whole file, with the engine's timed segments always kept. Blocking.
    virtual std::expected<TranscriptionOutput, std::string> transcribe_file_samples(
        const SharedSamples& samples, const settings::AppSettings& settings) const = 0;
};

}  // namespace wim_dax::stt
