#pragma once

// The speech manager behind the routes' speech seam; the sentence of a missing manager once it
// is gone.

#include <memory>

#include "http_api/speech_synthesis.h"
#include "tts/speech/tts_manager.h"

namespace wim_dax::http_api {

class ManagerSpeechSynthesis final : public SpeechSynthesis {
public:
    explicit ManagerSpeechSynthesis(std::weak_ptr<tts::TtsManager> manager)
        : manager_(std::move(manager)) {}

    std::expected<void, std::string> speak(tts::SpeakRequest request,
                                           std::string_view worker_label) override;
    std::expected<std::vector<std::filesystem::path>, std::string> render_chunks(
        tts::TtsRenderRequest request, std::shared_ptr<std::atomic<bool>> cancel) override;
    std::expected<std::vector<tts::VoiceInfo>, std::string> available_tts_voices() override;

private:
    std::weak_ptr<tts::TtsManager> manager_;
};

}  // namespace wim_dax::http_api
