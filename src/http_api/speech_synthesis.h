#pragma once

// What the routes and tools ask of speech output and rendering. The application registers its
// speech manager behind it.

#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tts/engine_voices.h"
#include "tts/speak_request.h"

namespace wim_dax::http_api {

inline constexpr std::string_view kNoSpeechManager = "TTS manager is unavailable.";

class SpeechSynthesis {
public:
    virtual ~SpeechSynthesis() = default;

    // Blocks until the request was spoken, stopped or failed on the thread `worker_label`.
    virtual std::expected<void, std::string> speak(tts::SpeakRequest request,
                                                   std::string_view worker_label) = 0;
    // Every chunk of the text as a WAV file, the paths in chunk order; blocking.
    virtual std::expected<std::vector<std::filesystem::path>, std::string> render_chunks(
        tts::TtsRenderRequest request, std::shared_ptr<std::atomic<bool>> cancel) = 0;
    // The voices of the engine in force; blocking.
    virtual std::expected<std::vector<tts::VoiceInfo>, std::string> available_tts_voices() = 0;
};

}  // namespace wim_dax::http_api
