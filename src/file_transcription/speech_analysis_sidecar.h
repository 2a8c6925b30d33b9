#pragma once

// File transcription's speech analysis through the one-shot analysis process.

#include <memory>

#include "file_transcription/speech_analysis.h"
#include "platform/bridge/event_sink.h"
#include "platform/secrets/secret_store.h"

namespace wim_dax::file_transcription {

class SidecarSpeechAnalysis final : public SpeechAnalysis {
public:
    // Both may be absent: no set-up progress is shown, and the token comes only from the
    // environment and the command-line cache.
    explicit SidecarSpeechAnalysis(platform::EventSink* events = nullptr,
                                   std::shared_ptr<secrets::SecretStore> secrets = nullptr)
        : events_(events), secrets_(std::move(secrets)) {}

    std::expected<SpeechAnalysisAnswer, std::string> run(
        std::span<const float> samples, const std::string& asr_model_id,
        const std::string& diarization_model_id, const std::string& emotion_model_id) override;

private:
    platform::EventSink* events_;
    std::shared_ptr<secrets::SecretStore> secrets_;
};

}  // namespace wim_dax::file_transcription
