/*
 * Sends float samples to a local speech server over HTTP and turns the answer into text. A
 * transcription tries the raw PCM route first and moves to a WAV upload only when that route is
 * missing. The recovery function wraps this with one restart, one preload and one retry, then
 * parses the body. All requests pass through one helper that turns error statuses into failures,
 * so callers see either a usable body or an error. Loading and unloading take no lock themselves;
 * the callers shown hold the shared audio lock around them.
 */
#include "stt/servers/mlx_audio_client.h"

#include <chrono>
#include <mutex>
#include <optional>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "platform/http/multipart_form.h"
#include "platform/log/log.h"
#include "stt/servers/mlx_model_usage.h"
#include "stt/servers/restart_rule.h"
#include "stt/servers/server_http.h"
#include "stt/servers/wire_audio.h"
#include "stt/transcription_manager.h"

namespace wim_dax::stt::servers {
namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// One client serves all requests here, built on first use. The 90 seconds bound a whole request,
// so a long transcription or a slow model load has to finish within them.
const http::Client& agent() {
    static const http::Client client(
        {.total_timeout = std::chrono::seconds(90), .follow_redirects = false, .use_proxy = false});
    return client;
}

long long elapsed_ms(Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// Trailing slashes go first, so that a base of "B/" with "/v1/models", "model_name" and "m" gives
// "B/v1/models?model_name=m" without a double slash. The model is percent-encoded because it may
// hold characters that mean something in a query.
std::string model_query(std::string_view base_url, std::string_view path, std::string_view name,
                        std::string_view model) {
    return fmt::format("{}{}?{}={}", without_trailing_slashes(base_url), path, name,
                       percent_encode(model));
}

// A status from 400 up is a failure carrying that status.
std::expected<ServerAnswer, ExchangeError> send(http::Request request) {
    // Copied before the request is moved away, since the error text below still needs it.
    const std::string url = request.url;
    auto answer = exchange(agent(), std::move(request), kMlxAudioMaxBody);
    if (answer && answer->status >= 400) {
        return std::unexpected(
            ExchangeError{true, status_error(answer->status, url), answer->status});
    }
    return answer;
}

// The answer came but its body could not be read.
bool is_read_failure(const ExchangeError& error) {
    // The failures send builds from a status also have answered set, but carry 400 or more; the
    // zero status is what tells the two apart.
    return error.answered && error.status == 0;
}

std::string read_failure(const ExchangeError& error) {
    return fmt::format("Failed to read mlx-audio response: {}", error.message);
}

// The fallback transport: the same samples as a WAV file in a multipart form, with the model as a
// form field instead of a query parameter.
std::expected<std::string, std::string> upload_wav(std::string_view base_url,
                                                   std::string_view model,
                                                   std::span<const float> samples) {
    auto wav = encode_wav(samples);
    if (!wav) {
        return std::unexpected(wav.error());
    }
    const auto form = http::multipart_form({{"model", std::string(model)}},
                                           {"file", "wim-dax.wav", "audio/wav", std::move(*wav)});
    auto answer = send({.method = "POST",
                        .url = without_trailing_slashes(base_url) + "/v1/audio/transcriptions",
                        .headers = {{"Content-Type", form.content_type}},
                        .body = form.body});
    if (!answer) {
        if (is_read_failure(answer.error())) {
            return std::unexpected(read_failure(answer.error()));
        }
        return std::unexpected(
            fmt::format("mlx-audio transcription request failed: {}", answer.error().message));
    }
    return std::move(answer->body);
}

// The accumulated text when one came and is not empty, else the texts joined.
std::expected<std::string, std::string> parse_json_lines(std::string_view body) {
    // Each "accumulated" value replaces the one before, while "text" values and bare strings are
    // appended. So the texts "a" and "b" give "ab", and the accumulated values "a" and "ab" give
    // "ab" too.
    std::optional<std::string> accumulated;
    std::string running;
    while (!body.empty()) {
        const auto end = body.find('\n');
        std::string_view line = body.substr(0, end);
        // A last line without a newline is still read: find returns npos, substr takes the whole
        // rest, and the empty view ends the loop.
        body = end == std::string_view::npos ? std::string_view{} : body.substr(end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        const auto first = line.find_first_not_of(" \t\r\f\v");
        if (first == std::string_view::npos) {
            continue;
        }
        // Trims both ends: with the first kept character at 2 and the last at 5, the length is 5 -
        // 2 + 1 = 4.
        line = line.substr(first, line.find_last_not_of(" \t\r\f\v") - first + 1);
        json value;
        try {
            value = json::parse(line);
        } catch (const json::exception& error) {
            // One malformed line fails the whole body, and text gathered from earlier lines is
            // dropped.
            return std::unexpected(
                fmt::format("Failed to decode mlx-audio NDJSON response line: {}", error.what()));
        }
        // When a line has both fields, "accumulated" is taken and its "text" ignored. Valid JSON
        // of another shape, such as a number or an object with neither field, is skipped without
        // an error.
        if (value.is_object() && value.contains("accumulated") &&
            value["accumulated"].is_string()) {
            accumulated = value["accumulated"].get<std::string>();
        } else if (value.is_object() && value.contains("text") && value["text"].is_string()) {
            running += value["text"].get<std::string>();
        } else if (value.is_string()) {
            running += value.get<std::string>();
        }
    }
    if (accumulated && !accumulated->empty()) {
        return std::move(*accumulated);
    }
    return running;
}

}  // namespace

std::expected<std::string, std::string> mlx_audio_transcribe_request(
    std::string_view base_url, std::string_view model, std::span<const float> samples) {
    const auto start = Clock::now();
    // Raw floats carry no header, so the sample rate travels in the query. The samples must
    // already be at 16000 Hz; nothing here resamples them.
    auto answer =
        send({.method = "POST",
              .url = model_query(base_url, "/v1/audio/transcriptions/pcm", "model", model) +
                     "&sample_rate=16000",
              .headers = {{"Content-Type", "application/octet-stream"}},
              .body = f32le_bytes(samples)});
    if (answer) {
        log::debug(kTranscriptionLog, "mlx-audio raw PCM request completed in {}ms for {} samples",
                   elapsed_ms(start), samples.size());
        return std::move(answer->body);
    }
    const std::string& message = answer.error().message;
    // Only these statuses, not found and method not allowed, are read as a missing route. Other
    // failures are returned, since a second upload would not tell the caller more.
    if (answer.error().status == 404 || answer.error().status == 405) {
        log::warn(kTranscriptionLog,
                  "mlx-audio raw PCM endpoint is unavailable; falling back to WAV multipart "
                  "transport");
        return upload_wav(base_url, model, samples);
    }
    if (is_read_failure(answer.error())) {
        return std::unexpected(read_failure(answer.error()));
    }
    // The recovery function hands this text to is_restart_worthy_error, so a change in wording, or
    // dropping the inner message, can change which failures lead to a restart.
    return std::unexpected(
        fmt::format("mlx-audio raw PCM transcription request failed: {}", message));
}

// The whole body is tried first, which also covers an object spread over several lines. An object
// without a string "text" falls through to the line reader, as does a body of several JSON lines,
// on which the parse throws. An empty body ends up there too and gives an empty transcript, not an
// error.
std::expected<std::string, std::string> parse_mlx_audio_body(std::string_view body,
                                                             std::string_view model) {
    try {
        const json whole = json::parse(body);
        if (whole.is_object() && whole.contains("text") && whole["text"].is_string()) {
            if (whole.contains("_wim_dax_timing_ms")) {
                log::debug(kTranscriptionLog, "mlx-audio server timing for '{}': {}", model,
                           whole["_wim_dax_timing_ms"].dump());
            }
            return whole["text"].get<std::string>();
        }
    } catch (const json::exception&) {
        // Not one object: read it as JSON lines.
    }
    return parse_json_lines(body);
}

std::expected<std::string, std::string> mlx_audio_transcribe_with_recovery(
    std::string_view base_url, std::string_view model, std::span<const float> samples,
    SidecarManager* sidecar) {
    auto body = mlx_audio_transcribe_request(base_url, model, samples);
    if (!body) {
        // Without a supervisor, or for an error a restart would not cure, the first error goes
        // back unchanged.
        if (!is_restart_worthy_error(body.error()) || sidecar == nullptr) {
            return std::unexpected(std::move(body.error()));
        }
        log::warn(kTranscriptionLog,
                  "mlx-audio transcription request failed; restarting sidecar before one retry: {}",
                  body.error());
        if (auto restarted = restart_recognition_sidecar(*sidecar); !restarted) {
            return std::unexpected(
                fmt::format("Failed to restart mlx-audio sidecar after request failure: {}",
                            restarted.error()));
        }
        {
            // The restarted server has to load the model again. The lock keeps this load apart
            // from the unloads made under the same lock, and the inner scope frees it before the
            // retry, so that a long transcription does not block them.
            std::lock_guard lock(mlx_audio_lock());
            if (auto preloaded = preload_mlx_audio_model(base_url, model); !preloaded) {
                return std::unexpected(
                    fmt::format("Failed to preload mlx-audio model after sidecar restart: {}",
                                preloaded.error()));
            }
        }
        body = mlx_audio_transcribe_request(base_url, model, samples);
        if (!body) {
            return std::unexpected(fmt::format(
                "mlx-audio transcription request failed after sidecar restart: {}", body.error()));
        }
    }
    return parse_mlx_audio_body(*body, model);
}

// Call this with mlx_audio_lock() held, as the recovery function does; the mutex is not recursive,
// so locking it in here would deadlock.
std::expected<void, std::string> preload_mlx_audio_model(std::string_view base_url,
                                                         std::string_view model) {
    const auto start = Clock::now();
    auto answer =
        send({.method = "POST", .url = model_query(base_url, "/v1/models", "model_name", model)});
    if (!answer) {
        return std::unexpected(
            fmt::format("mlx-audio model preload failed: {}", answer.error().message));
    }
    log::info(kTranscriptionLog, "Preloaded mlx-audio STT model '{}' in {}ms", model,
              elapsed_ms(start));
    return {};
}

std::expected<void, std::string> unload_mlx_audio_model(std::string_view base_url,
                                                        std::string_view model) {
    auto answer =
        send({.method = "DELETE", .url = model_query(base_url, "/v1/models", "model_name", model)});
    if (!answer && answer.error().status != 404) {
        return std::unexpected(fmt::format("mlx-audio model unload failed for '{}': {}", model,
                                           answer.error().message));
    }
    return {};
}

}  // namespace wim_dax::stt::servers
