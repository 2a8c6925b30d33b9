/*
 * Forwards speaking, chunk rendering and voice listing to a speech manager held only weakly. Each
 * call locks the pointer afresh and hands the work on, or fails with kNoSpeechManager once the
 * manager is gone, so this object does not prolong the manager's life between calls.
 */
#include "http_api/manager_speech_synthesis.h"

#include "tts/speech/available_voices.h"

namespace wim_dax::http_api {

std::expected<void, std::string> ManagerSpeechSynthesis::speak(tts::SpeakRequest request,
                                                               std::string_view worker_label) {
    const auto manager = manager_.lock();
    if (!manager) {
        return std::unexpected(std::string(kNoSpeechManager));
    }
    return manager->speak(std::move(request), worker_label);
}

std::expected<std::vector<std::filesystem::path>, std::string>
ManagerSpeechSynthesis::render_chunks(tts::TtsRenderRequest request,
                                      std::shared_ptr<std::atomic<bool>> cancel) {
    const auto manager = manager_.lock();
    if (!manager) {
        return std::unexpected(std::string(kNoSpeechManager));
    }
    return manager->render_chunks(std::move(request), std::move(cancel));
}

std::expected<std::vector<tts::VoiceInfo>, std::string>
ManagerSpeechSynthesis::available_tts_voices() {
    const auto manager = manager_.lock();
    if (!manager) {
        return std::unexpected(std::string(kNoSpeechManager));
    }
    // The manager goes in by reference, so the locked pointer above must stay in scope until this
    // returns.
    return tts::available_tts_voices(*manager);
}

}  // namespace wim_dax::http_api
