#pragma once

// What the speak, synthesize and voice clone routes share: the text check, the render on a
// command thread of its own and the answer with the rendered paths.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "http_api/api_response.h"
#include "http_api/speech_synthesis.h"
#include "tts/speak_request.h"

namespace wim_dax::http_api {

// The trimmed text; 400 when blank, 413 "Text is too large for {limit_name}." above 20,000
// characters (not bytes).
std::expected<std::string, ApiResponse> spoken_text(std::string_view raw,
                                                    std::string_view limit_name);

// The render on a new thread `thread_name` holding a place in the speech command queue until
// it has answered; the paths in chunk order or the failure's text.
std::expected<std::vector<std::filesystem::path>, std::string> render_on_command_thread(
    std::string_view thread_name, std::shared_ptr<SpeechSynthesis> speech,
    tts::TtsRenderRequest render);

// {"status":"ok","output_paths":[...]}, each path made valid UTF-8.
ApiResponse synthesis_response(const std::vector<std::filesystem::path>& paths);

}  // namespace wim_dax::http_api
