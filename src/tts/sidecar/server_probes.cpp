#include "tts/sidecar/server_probes.h"

#include <cstdlib>
#include <string_view>

#include <fmt/core.h>

#include "platform/http/http_client.h"
#include "stt/sidecar.h"
#include "tts/runtime/runtime_protocol.h"

namespace wim_dax::tts::sidecar {
namespace {

const http::Client& probe_client() {
    static const http::Client client(
        {.total_timeout = std::chrono::milliseconds(350), .use_proxy = false});
    return client;
}

// A failed or timed-out request counts as not answering, the same as a status outside 200 to 299.
bool answers_2xx(http::Request request) {
    const auto response = probe_client().send(std::move(request));
    return response && response->status() >= 200 && response->status() <= 299;
}

}  // namespace

std::uint16_t speech_runtime_listen_port() {
    return static_cast<std::uint16_t>(speech_runtime_port());
}

std::uint16_t mlx_audio_listen_port() {
    const char* url = std::getenv("WIM_DAX_MLX_AUDIO_URL");
    if (url == nullptr || *url == '\0') {
        return stt::kMlxAudioPort;
    }
    const auto origin = http::url_origin(url);
    const auto colon = origin ? origin->rfind(':') : std::string::npos;
    if (colon == std::string::npos) {
        return stt::kMlxAudioPort;
    }
    const int port = std::atoi(origin->c_str() + colon + 1);
    return port > 0 && port < 65536 ? static_cast<std::uint16_t>(port) : stt::kMlxAudioPort;
}

bool post_listen_prepare() {
    return answers_2xx(
        {.method = "POST",
         .url = fmt::format("http://127.0.0.1:{}/listen/prepare", speech_runtime_listen_port()),
         .headers = {{"Content-Type", "application/json"}},
         .body = "{}"});
}

bool probe_mlx_audio_models() {
    return answers_2xx(
        {.method = "GET",
         .url = fmt::format("http://127.0.0.1:{}/v1/models", mlx_audio_listen_port())});
}

}  // namespace wim_dax::tts::sidecar
