#pragma once

// Where the routes and tools find the transcription manager that file transcription uses, seen
// through its one call for a file so that they compile none of the engines.

#include <memory>

#include "stt/file_transcriber.h"

namespace wim_dax::http_api {

class FileTranscriptionSource {
public:
    virtual ~FileTranscriptionSource() = default;

    // Chosen by the selected speech model; none when the application holds no manager.
    virtual std::shared_ptr<stt::FileTranscriber> resolve_file_transcription_manager() = 0;
};

}  // namespace wim_dax::http_api
