#include "http_api/routes/speech_route_steps.h"

#include <atomic>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "tts/speech/speech_queue.h"

namespace wim_dax::http_api {
namespace {

constexpr std::size_t kMaxSpokenCharacters = 20'000;

}  // namespace

std::expected<std::string, ApiResponse> spoken_text(std::string_view raw,
                                                    std::string_view limit_name) {
    std::string text(text::trim(raw));
    if (text.empty()) {
        return std::unexpected(api_error(400, "Text is required."));
    }
    if (text::char_count(text) > kMaxSpokenCharacters) {
        return std::unexpected(
            api_error(413, fmt::format("Text is too large for {}.", limit_name)));
    }
    return text;
}

std::expected<std::vector<std::filesystem::path>, std::string> render_on_command_thread(
    std::string_view thread_name, std::shared_ptr<SpeechSynthesis> speech,
    tts::TtsRenderRequest render) {
    // Nothing here ever sets the cancel flag: a render started is a render finished.
    return tts::run_tts_command<std::vector<std::filesystem::path>>(
        thread_name, [speech = std::move(speech), render = std::move(render)]() mutable {
            return speech->render_chunks(std::move(render),
                                         std::make_shared<std::atomic<bool>>(false));
        });
}

ApiResponse synthesis_response(const std::vector<std::filesystem::path>& paths) {
    nlohmann::ordered_json listed = nlohmann::ordered_json::array();
    for (const auto& path : paths) {
        listed.push_back(text::utf8_lossy(path.native()));
    }
    return json_response(nlohmann::ordered_json{{"status", "ok"}, {"output_paths", listed}}.dump());
}

}  // namespace wim_dax::http_api
