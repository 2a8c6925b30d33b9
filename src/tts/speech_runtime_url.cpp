/*
 * Reads the runtime address from the environment or the default, derives other addresses from it,
 * and decides whether it points at this machine. The URL builder and the privacy check both start
 * from speech_endpoint_url, so they judge and use the same setting. The variable is read again on
 * each call.
 */
#include "tts/speech_runtime_url.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "platform/http/http_client.h"
#include "platform/text/trim.h"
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

namespace {

// An IPv4 address in dotted form whose first byte is 127.
bool is_ipv4_loopback(std::string_view host) {
    int parts = 0;
    std::string_view first;
    for (std::size_t start = 0;; ++parts) {
        const auto dot = host.find('.', start);
        const auto part = host.substr(start, dot == std::string_view::npos ? dot : dot - start);
        int value = -1;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || part.size() > 3 || error != std::errc{} ||
            end != part.data() + part.size() || value > 255) {
            return false;
        }
        if (parts == 0) {
            first = part;
        }
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    return parts == 3 && first == "127";
}

// Judges the host as written, without a name lookup. Credentials in the URL make it non-local even
// on a loopback host.
bool is_local_url(std::string_view url) {
    const auto parts = http::parse_url(text::trim(url));
    if (!parts || parts->has_credentials || (parts->scheme != "http" && parts->scheme != "https")) {
        return false;
    }
    return parts->host == "localhost" || parts->host == "[::1]" || parts->host == "::1" ||
           is_ipv4_loopback(parts->host);
}

}  // namespace

std::expected<void, std::string> check_sidecar_url_privacy(bool local_privacy_mode) {
    // With the mode off the address is not even parsed.
    if (local_privacy_mode && !is_local_url(speech_endpoint_url())) {
        return std::unexpected(
            std::string("Local privacy mode requires a localhost TTS sidecar URL."));
    }
    return {};
}

}  // namespace wim_dax::tts
