#pragma once

// Where the routes and tools find the transcription manager that file transcription uses, seen
// through its one call for a file so that they compile none of the engines.

#include <expected>
#include <memory>
#include <string>

#include "stt/file_transcriber.h"

namespace wim_dax::settings {
class SettingsService;
}

namespace wim_dax::http_api {

class FileTranscriptionSource {
public:
    virtual ~FileTranscriptionSource() = default;

    // Chosen by the selected speech model; none when the application holds no manager.
    virtual std::shared_ptr<stt::FileTranscriber> resolve_file_transcription_manager() = 0;
};

// A whole file with the stored settings, or every default without a settings service. The
// transcriber takes a whole record: only this call's unit compiles its definition.
std::expected<stt::TranscriptionOutput, std::string> transcribe_with_stored_settings(
    const stt::FileTranscriber& transcriber, const stt::SharedSamples& samples,
    const std::shared_ptr<settings::SettingsService>& settings);

}  // namespace wim_dax::http_api
