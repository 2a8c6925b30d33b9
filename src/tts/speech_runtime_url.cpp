#include "tts/speech_runtime_url.h"

#include <cstdlib>

#include "platform/http/http_client.h"
#include "platform/text/utf8.h"

namespace wim_dax::tts {

std::string speech_endpoint_url() {
    if (const char* configured = std::getenv("WIM_DAX_TTS_SIDECAR_URL");
        configured != nullptr && text::is_valid_utf8(configured)) {
        return configured;
    }
    return std::string(kDefaultSpeechRuntimeUrl);
}

std::optional<std::string> speech_runtime_url(std::string_view path) {
    auto root = http::resolve_url(speech_endpoint_url(), "/");
    if (!root || path == "/") {
        return root;
    }
    return http::resolve_url(*root, path);
}

std::expected<void, std::string> check_sidecar_url_privacy(bool local_privacy_mode) {
    if (!local_privacy_mode) {
        return {};
    }
    const auto root = speech_runtime_url("/");
    const auto parts = root ? http::parse_url(*root) : std::nullopt;
    const bool local = parts && (parts->host == "127.0.0.1" || parts->host == "localhost" ||
                                 parts->host == "[::1]" || parts->host == "::1");
    if (!local) {
        return std::unexpected(
            std::string("Local privacy mode requires a localhost TTS sidecar URL."));
    }
    return {};
}

}  // namespace wim_dax::tts
