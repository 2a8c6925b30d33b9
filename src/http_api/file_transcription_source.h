#pragma once

// Where the routes and tools find the transcription manager that file transcription uses.

#include <memory>

#include "stt/transcription_manager.h"

namespace wim_dax::http_api {

class FileTranscriptionSource {
public:
    virtual ~FileTranscriptionSource() = default;

    // Chosen by the selected speech model; none when the application holds no manager.
    virtual std::shared_ptr<stt::TranscriptionManager> resolve_file_transcription_manager() = 0;
};

}  // namespace wim_dax::http_api
