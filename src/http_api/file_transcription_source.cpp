#include "http_api/file_transcription_source.h"

#include "settings/app_settings.h"
#include "settings/settings_service.h"

namespace wim_dax::http_api {

std::expected<stt::TranscriptionOutput, std::string> transcribe_with_stored_settings(
    const stt::FileTranscriber& transcriber, const stt::SharedSamples& samples,
    const std::shared_ptr<settings::SettingsService>& settings) {
    return transcriber.transcribe_file_samples(
        samples, settings ? settings->get_settings() : settings::AppSettings{});
}

}  // namespace wim_dax::http_api
