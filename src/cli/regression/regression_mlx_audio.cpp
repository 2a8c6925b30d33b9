/*
 * Talks to a local mlx-audio server over HTTP and turns each failure into a message for the
 * caller. The base address is cleaned up first, because both requests append a path beginning with
 * a slash to it. The health check accepts just 2xx answers within a short limit, while the
 * transcription packs the samples as a WAV upload and waits much longer. Each request builds its
 * own client, so no state is shared between calls.
 */
#include "cli/regression/regression_mlx_audio.h"

#include <chrono>
#include <cstdlib>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "platform/http/http_client.h"
#include "platform/http/multipart_form.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "stt/servers/wire_audio.h"

namespace wim_dax::cli::regression {
namespace {

constexpr auto kHealthTimeout = std::chrono::seconds(30);
constexpr auto kTranscriptionTimeout = std::chrono::seconds(300);

// Only the total limit holds: a long clip may keep the answer back for minutes.
http::Client blocking_client(std::chrono::seconds timeout) {
    return http::Client({.total_timeout = timeout, .stall_timeout = {}});
}

// A 3xx answer does not count as an error here; it goes on to the JSON check in
// transcribe_with_mlx_audio and fails there unless its body carries a text.
bool is_error_status(int status) {
    return status >= 400 && status <= 599;
}

// Expects a status that passed is_error_status, so anything below 500 is a client error: 404 reads
// as "client", 503 as "server".
std::string status_error(int status, const std::string& url) {
    return fmt::format("HTTP status {} error ({}) for url ({})", status < 500 ? "client" : "server",
                       http::status_text(status), url);
}

}  // namespace

std::string mlx_audio_base_url(std::optional<std::string_view> override_value) {
    if (!override_value) {
        return std::string(kDefaultMlxAudioBaseUrl);
    }
    // White space goes first, since a trailing blank would hide the slashes from the loop: "
    // host// " becomes "host//" and then "host". A value of "/" ends up empty and yields the
    // default.
    std::string_view value = text::trim(*override_value);
    while (value.ends_with('/')) {
        value.remove_suffix(1);
    }
    return value.empty() ? std::string(kDefaultMlxAudioBaseUrl) : std::string(value);
}

std::string mlx_audio_base_url_from_env() {
    const char* value = std::getenv("WIM_DAX_MLX_AUDIO_BASE_URL");
    // The null test must come before the conversion to a string view. Text that is not valid UTF-8
    // is treated like an unset variable.
    if (value == nullptr || !text::is_valid_utf8(value)) {
        return mlx_audio_base_url(std::nullopt);
    }
    return mlx_audio_base_url(std::string_view(value));
}

std::expected<void, std::string> check_mlx_audio_server(const std::string& base_url) {
    const auto response = blocking_client(kHealthTimeout).send({.url = base_url + "/v1/models"});
    if (!response) {
        return std::unexpected(fmt::format(
            "mlx-audio sidecar is not running at {}: {}. Start Wim Dax with the MLX speech "
            "backend, or run the benchmark script so it can start the managed sidecar.",
            base_url, response.error().message));
    }
    if (response->status() < 200 || response->status() > 299) {
        return std::unexpected(
            fmt::format("mlx-audio sidecar health check failed with HTTP {}", response->status()));
    }
    return {};
}

std::expected<std::string, std::string> transcribe_with_mlx_audio(const std::string& base_url,
                                                                  const std::string& model,
                                                                  std::span<const float> samples) {
    auto wav = stt::servers::encode_wav(samples);
    if (!wav) {
        return std::unexpected("Failed to encode regression WAV sample: " + wav.error());
    }
    // The WAV bytes are moved into the form, so `wav` must not be read after this.
    const auto form = http::multipart_form({{"model", model}},
                                           {.field = "file",
                                            .file_name = "wim-dax-regression.wav",
                                            .content_type = "audio/wav",
                                            .bytes = std::move(*wav)},
                                           http::FilePart::BeforeFields);
    const std::string url = base_url + "/v1/audio/transcriptions";
    // The content type is taken from the form together with the body, because a multipart type
    // names the boundary that its body uses.
    auto response = blocking_client(kTranscriptionTimeout)
                        .send({.method = "POST",
                               .url = url,
                               .headers = {{"Content-Type", form.content_type}},
                               .body = form.body});
    if (!response) {
        return std::unexpected("mlx-audio transcription request failed: " +
                               response.error().message);
    }
    if (is_error_status(response->status())) {
        return std::unexpected("mlx-audio transcription failed: " +
                               status_error(response->status(), url));
    }
    const auto body = response->read_all();
    // Exceptions are off: malformed JSON gives a discarded value and a failed read gives null.
    // Neither is an object, so both end in the decode message below.
    const auto reply = body ? nlohmann::json::parse(*body, nullptr, false) : nlohmann::json();
    // The order matters, as `at` throws on a missing key. An empty `text` passes and is returned
    // as a successful, empty transcript.
    if (!reply.is_object() || !reply.contains("text") || !reply.at("text").is_string()) {
        return std::unexpected(std::string("Failed to decode mlx-audio transcription response"));
    }
    return reply.at("text").get<std::string>();
}

}  // namespace wim_dax::cli::regression
