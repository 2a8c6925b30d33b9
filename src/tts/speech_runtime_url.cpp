#include "tts/speech_runtime_url.h"

#include <cstdlib>

#include "platform/http/http_client.h"
#include "platform/text/utf8.h"

namespace wim_dax::tts {

std::optional<std::string> speech_runtime_url(std::string_view path) {
    std::string_view base = kDefaultSpeechRuntimeUrl;
    if (const char* configured = std::getenv("WIM_DAX_TTS_SIDECAR_URL");
        configured != nullptr && text::is_valid_utf8(configured)) {
        base = configured;
    }
    auto root = http::resolve_url(base, "/");
    if (!root || path == "/") {
        return root;
    }
    return http::resolve_url(*root, path);
}

}  // namespace wim_dax::tts
