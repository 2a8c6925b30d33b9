/*
 * Talks to the local speech runtime over HTTP: it builds the JSON bodies, sends them without a
 * proxy, and turns the answers into audio, voice lists or readable error text. Refused speech and
 * preparation calls share one error reader, which searches the answer recursively for a message
 * and falls back to the bare HTTP status when it finds no text. Voice lists are decoded strictly,
 * so one bad entry or repeated key fails the whole list. Failures come back as strings that
 * callers can show as they are; the readiness probe reduces them to false.
 */
#include "tts/runtime/runtime_protocol.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>

#include <fmt/core.h>

#include "platform/http/http_client.h"
#include "platform/json/json_text.h"
#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "tts/speech_resolution.h"
#include "tts/speech_runtime_url.h"

namespace wim_dax::tts {
namespace {

using nlohmann::json;

constexpr std::string_view kCancelled = "Story rendering was cancelled.";
constexpr std::string_view kUnresolved = "Failed to resolve the local speech runtime URL.";
constexpr std::string_view kLogTarget = "wim_dax::sidecar";

// An absent value becomes an explicit null, so the key stays in the body instead of disappearing.
json optional_text(const std::optional<std::string>& text) {
    return text ? json(*text) : json(nullptr);
}

json extra_controls(const RuntimeSpeechRequest& request) {
    json controls = json::object();
    // The provider and model go into the extra controls only for a named provider other than
    // "local_sidecar_api"; the tuning is sent in either case.
    if (!request.provider_id.empty() && request.provider_id != "local_sidecar_api") {
        controls["model_id"] = optional_text(request.model);
        controls["provider_id"] = request.provider_id;
    }
    controls["tuning"] = tuning_to_json(request.tuning);
    return controls;
}

std::string status_with_reason(int status) {
    const auto reason = http::reason_phrase(status);
    return fmt::format("{} {}", status, reason.empty() ? "<unknown status code>" : reason);
}

// Tab and the bytes 0x20 to 0x7e pass, and so does an empty value. The loop reads unsigned bytes
// so that 0x80 and above compare as large numbers and are refused by the upper bound.
bool is_printable_header(std::string_view value) {
    for (const unsigned char c : value) {
        if (c != '\t' && (c < 0x20 || c > 0x7e)) {
            return false;
        }
    }
    return true;
}

// The body of a refused request as text; an unreadable one counts as empty.
std::string error_body(http::Response& response) {
    auto body = response.read_all();
    return body ? text::utf8_lossy(*body) : std::string();
}

// Joins the string and number parts of an error location with dots: ["body", "voices", 0] gives
// "body.voices.0". Parts of other types are skipped, so an array can yield an empty string; the
// caller treats that like a location that is no array.
std::optional<std::string> location_of(const json& loc) {
    if (!loc.is_array()) {
        return std::nullopt;
    }
    std::string joined;
    for (const auto& part : loc) {
        if (!part.is_number() && !part.is_string()) {
            continue;
        }
        if (!joined.empty()) {
            joined += '.';
        }
        joined += part.is_string() ? part.get<std::string>() : part.dump();
    }
    return joined;
}

// Expects an object, since json_error_message has dealt with the other types before calling it. A
// usable "detail" wins, then a non-blank "msg" with its location in front, then the whole object
// as JSON text. {"loc": ["body", "text"], "msg": "field required"} gives "body.text: field
// required".
std::optional<std::string> object_message(const json& value) {
    if (value.contains("detail")) {
        // The two functions call each other, so details nested in objects and arrays are followed
        // to any depth. A null or blank detail gives no message and lets "msg" have its turn.
        if (auto detail = json_error_message(value.at("detail"))) {
            return detail;
        }
    }
    if (value.contains("msg") && value.at("msg").is_string()) {
        const auto msg = text::trim(value.at("msg").get_ref<const std::string&>());
        if (!msg.empty()) {
            const auto loc = value.contains("loc") ? location_of(value.at("loc")) : std::nullopt;
            if (loc && !loc->empty()) {
                return fmt::format("{}: {}", *loc, msg);
            }
            return std::string(msg);
        }
    }
    return ::wim_dax::json::dump_json_text(value);
}

// A voice comes either as an array of five, in the order id, label, locale, installed, available,
// or as an object with those keys. An array of another length goes on to the object branch, where
// at("id") throws. The result holds a value whenever the function returns, which decode_voices
// relies on when it dereferences it.
std::optional<VoiceInfo> voice_entry(const json& entry) {
    if (entry.is_array() && entry.size() == 5) {
        return VoiceInfo{.id = entry[0].get<std::string>(),
                         .label = entry[1].get<std::string>(),
                         .locale = entry[2].is_null() ? std::nullopt
                                                      : std::optional(entry[2].get<std::string>()),
                         .engine = TtsEngineKind::Sidecar,
                         .installed = entry[3].get<bool>(),
                         .available = entry[4].get<bool>()};
    }
    // A missing locale and a null one mean the same; the other four keys are required, and at()
    // throws without them.
    const auto locale = entry.contains("locale") ? entry.at("locale") : json(nullptr);
    return VoiceInfo{
        .id = entry.at("id").get<std::string>(),
        .label = entry.at("label").get<std::string>(),
        .locale = locale.is_null() ? std::nullopt : std::optional(locale.get<std::string>()),
        .engine = TtsEngineKind::Sidecar,
        .installed = entry.at("installed").get<bool>(),
        .available = entry.at("available").get<bool>()};
}

// The parsed value keeps only the last of a duplicated key, so the text is scanned for one.
std::optional<std::string> duplicated_key(std::string_view body) {
    // One set of keys per object still open, innermost last. Keys are therefore compared only
    // within their own object: {"id": 1, "x": {"id": 2}} passes, while {"id": 1, "id": 2} reports
    // "id". Only the first duplicate found is kept.
    std::vector<std::set<std::string>> open;
    std::optional<std::string> duplicate;
    const auto scan = [&](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start) {
            open.emplace_back();
        } else if (event == json::parse_event_t::object_end && !open.empty()) {
            open.pop_back();
        } else if (event == json::parse_event_t::key && !open.empty() &&
                   !open.back().insert(parsed.get<std::string>()).second && !duplicate) {
            duplicate = parsed.get<std::string>();
        }
        return true;
    };
    // Parsed for the callback's scan only; the value is not needed.
    [[maybe_unused]] const auto scanned = json::parse(body, scan, false);
    return duplicate;
}

std::expected<std::vector<VoiceInfo>, std::string> decode_voices(std::string_view body) {
    auto parsed = ::wim_dax::json::parse_json_text(body);
    if (!parsed) {
        return std::unexpected(parsed.error());
    }
    // Runs after the parse has succeeded, so malformed text is reported with its parse error and
    // not as a duplicate.
    if (const auto duplicate = duplicated_key(body)) {
        return std::unexpected(fmt::format("duplicate field `{}`", *duplicate));
    }
    if (!parsed->is_array()) {
        return std::unexpected(std::string("expected an array of voices"));
    }
    std::vector<VoiceInfo> voices;
    // A missing key or a value of the wrong type throws from voice_entry. Catching it outside the
    // loop drops the voices read so far, so the caller gets the full list or an error.
    try {
        for (const auto& entry : *parsed) {
            voices.push_back(*voice_entry(entry));
        }
    } catch (const json::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
    return voices;
}

// Strings in the body must be valid UTF-8, because dump() throws on other bytes.
std::string json_post_body(const json& body) {
    return body.dump();
}

// A query value: unreserved characters as they are, every other byte as "%XX".
std::string query_value(std::string_view text) {
    // Works byte by byte, so a character of several bytes gives several escapes: "a b/é" in UTF-8
    // becomes "a%20b%2F%C3%A9". The casts to unsigned char matter because std::isalnum is
    // undefined for negative values.
    static constexpr std::string_view kUnreserved = "-._~";
    std::string out;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0 ||
            kUnreserved.find(c) != std::string_view::npos) {
            out.push_back(c);
            continue;
        }
        out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    }
    return out;
}

}  // namespace

json runtime_speech_body(const RuntimeSpeechRequest& request) {
    // A tempo of 3.0 is sent as 2.0 and one of 0.1 as 0.5; infinities are clamped too. NaN passes
    // through std::clamp unchanged, and the finite check below then sends null for it.
    const double speed = static_cast<double>(std::clamp(request.tuning.tempo_rate, 0.5f, 2.0f));
    // The text goes out under both "input" and "text", and the locale under both "language" and
    // "locale". The json object sorts its keys, so the order of this list does not affect the
    // body.
    return json{{"extra_controls", extra_controls(request)},
                {"format", "wav"},
                {"input", request.text},
                {"instructions", optional_text(request.tuning.style_instructions)},
                {"language", optional_text(request.locale)},
                {"locale", optional_text(request.locale)},
                {"model", optional_text(request.model)},
                {"profile_id", optional_text(request.profile_id)},
                {"speed", std::isfinite(speed) ? json(speed) : json(nullptr)},
                {"text", request.text},
                {"voice", optional_text(request.voice)}};
}

std::expected<RuntimeAudio, std::string> post_speech_request(
    const std::string& speech_url, const RuntimeSpeechRequest& request, std::string_view label,
    std::chrono::seconds limit, const std::shared_ptr<std::atomic<bool>>& cancel) {
    const http::Client client({.total_timeout = limit, .use_proxy = false});
    // A flag set before the call means nothing is sent; after this point the client gets the same
    // flag and watches it.
    if (cancel && cancel->load()) {
        return std::unexpected(std::string(kCancelled));
    }
    auto response = client.send({.method = "POST",
                                 .url = speech_url,
                                 .headers = {{"Content-Type", "application/json"}},
                                 .body = json_post_body(runtime_speech_body(request)),
                                 .cancel = cancel});
    if (!response) {
        // Cancellation and timeout have wording of their own, the latter naming the limit, as in
        // "timed out after 180s". The remaining kinds leave the switch and share the message
        // below, which carries the client's own text.
        switch (response.error().kind) {
            case http::ErrorKind::Cancelled:
                return std::unexpected(std::string(kCancelled));
            case http::ErrorKind::TimedOut:
                return std::unexpected(
                    fmt::format("{} timed out after {}s while waiting for the local "
                                "speech runtime to return audio.",
                                label, limit.count()));
            case http::ErrorKind::Transport:
            case http::ErrorKind::Refused:
                break;
        }
        return std::unexpected(fmt::format("Failed to call the local speech runtime for {}: {}",
                                           label, response.error().message));
    }
    // The body of a refused request is read for its reason first; the status line is used only
    // when that gives no text.
    if (response->status() < 200 || response->status() > 299) {
        const auto detail = runtime_error_detail(error_body(*response));
        if (!detail.empty()) {
            return std::unexpected(fmt::format("{} failed: {}", label, detail));
        }
        return std::unexpected(
            fmt::format("{} returned HTTP {}", label, status_with_reason(response->status())));
    }
    auto media_type = response->header("Content-Type");
    // A type with unprintable bytes is treated as absent, which leaves speech_audio_extension to
    // judge by the audio bytes.
    if (media_type && !is_printable_header(*media_type)) {
        media_type.reset();
    }
    auto bytes = response->read_all();
    if (!bytes) {
        // The headers have arrived by now, but reading the body can still fail or be cancelled,
        // and a cancellation must read the same as one during the send.
        if (bytes.error().kind == http::ErrorKind::Cancelled) {
            return std::unexpected(std::string(kCancelled));
        }
        return std::unexpected(
            fmt::format("Failed to read audio from {}: {}", label, bytes.error().message));
    }
    return RuntimeAudio{std::move(*bytes), std::move(media_type)};
}

// A body that is not JSON comes back trimmed. For JSON, a top-level "detail" is tried first and
// then the whole value: {"detail": null, "msg": "busy"} gives "busy". JSON without any message,
// such as null or [], comes back as its own trimmed text.
std::string runtime_error_detail(std::string_view body) {
    const auto trimmed = std::string(text::trim(body));
    const auto parsed = ::wim_dax::json::parse_json_text(body);
    if (!parsed) {
        return trimmed;
    }
    std::optional<std::string> message;
    if (parsed->is_object() && parsed->contains("detail")) {
        message = json_error_message(parsed->at("detail"));
    }
    if (!message) {
        message = json_error_message(*parsed);
    }
    return message.value_or(trimmed);
}

// Null, a blank string and an array without messages give nothing, which lets callers try their
// next source. Booleans and numbers count as messages, so false gives "false".
std::optional<std::string> json_error_message(const json& value) {
    if (value.is_null()) {
        return std::nullopt;
    }
    if (value.is_boolean() || value.is_number()) {
        return value.dump();
    }
    if (value.is_string()) {
        const auto text = text::trim(value.get_ref<const std::string&>());
        return text.empty() ? std::nullopt : std::optional<std::string>(text);
    }
    if (value.is_array()) {
        std::string joined;
        // Items without a message leave no separator behind: ["a", null, "b"] gives "a; b".
        for (const auto& item : value) {
            if (auto message = json_error_message(item)) {
                joined += joined.empty() ? *message : "; " + *message;
            }
        }
        return joined.empty() ? std::nullopt : std::optional(joined);
    }
    return object_message(value);
}

std::expected<void, std::string> prepare_runtime_provider_request(
    std::string_view provider_id, const std::optional<std::string>& model_id) {
    const auto url = speech_runtime_url("listen/prepare");
    if (!url) {
        return std::unexpected(std::string(kUnresolved));
    }
    const auto label = describe_speech_target(provider_id, model_id);
    // No cancel flag is passed here, so the call ends only with an answer, an error or the time
    // limit.
    const http::Client client({.total_timeout = std::chrono::seconds(600), .use_proxy = false});
    const json body{{"model_id", optional_text(model_id)}, {"provider_id", provider_id}};
    auto response = client.send({.method = "POST",
                                 .url = *url,
                                 .headers = {{"Content-Type", "application/json"}},
                                 .body = body.dump()});
    if (!response) {
        return std::unexpected(fmt::format("Failed to reach speech runtime while preparing {}: {}",
                                           label, response.error().message));
    }
    if (response->status() < 200 || response->status() > 299) {
        const auto detail = runtime_error_detail(error_body(*response));
        if (!detail.empty()) {
            return std::unexpected(fmt::format("{} preparation failed: {}", label, detail));
        }
        return std::unexpected(fmt::format("{} preparation failed with HTTP {}", label,
                                           status_with_reason(response->status())));
    }
    // The status alone decides; the body of a successful answer is not read.
    return {};
}

int speech_runtime_port() {
    if (const char* set = std::getenv("WIM_DAX_SPEECH_RUNTIME_PORT"); set != nullptr) {
        char* end = nullptr;
        const long port = std::strtol(set, &end, 10);
        // The entire value must be a decimal number from 1 to 65535. An empty string fails the
        // first test, "8010x" the second, and "0" or "70000" the range; a number too large for
        // long is capped by strtol and fails the range as well. Each of these gives 8008.
        if (end != set && *end == '\0' && port > 0 && port < 65536) {
            return static_cast<int>(port);
        }
    }
    return 8008;
}

bool probe_speech_runtime_ready() {
    // The short limit keeps the probe from holding up its caller; a slower answer counts as not
    // ready.
    const http::Client client(
        {.total_timeout = std::chrono::milliseconds(350), .use_proxy = false});
    auto response = client.send(
        {.method = "POST",
         .url = fmt::format("http://127.0.0.1:{}/listen/prepare", speech_runtime_port()),
         .headers = {{"Content-Type", "application/json"}},
         .body = "{}"});
    // No answer and a refusal are both false, so a runtime that answers with an error status also
    // counts as not ready.
    return response && response->status() >= 200 && response->status() <= 299;
}

std::expected<std::vector<VoiceInfo>, std::string> fetch_runtime_voices(
    std::string_view provider_id, const std::optional<std::string>& model_id) {
    const auto route = speech_runtime_url("listen/voices");
    if (!route) {
        return std::unexpected("Failed to build runtime voice URL: " + std::string(kUnresolved));
    }
    const auto model = model_id.value_or("");
    // Without a model the parameter is still sent, as an empty "model_id=".
    const auto url = fmt::format("{}?provider_id={}&model_id={}", *route, query_value(provider_id),
                                 query_value(model));
    // Built once: the inventory is asked for often and never leaves the runtime.
    static const http::Client client(
        {.total_timeout = std::chrono::seconds(10), .follow_redirects = false, .use_proxy = false});
    auto response = client.send({.method = "GET", .url = url});
    if (!response) {
        return std::unexpected("Failed to fetch runtime voice inventory: " +
                               response.error().message);
    }
    // Stands before the general status check so that a redirect gets its own explanation.
    if (response->status() >= 300 && response->status() <= 399) {
        return std::unexpected(fmt::format(
            "Failed to fetch runtime voice inventory: the runtime answered with redirect status "
            "{}, which was not followed.",
            response->status()));
    }
    // Must come before the check for 2xx, which would turn this answer into an error. The caller
    // sees success with no voices.
    if (response->status() == 404) {
        log::warn(kLogTarget,
                  "Speech runtime does not expose /listen/voices yet for provider '{}' model "
                  "'{}'; returning an empty voice inventory.",
                  provider_id, model);
        return std::vector<VoiceInfo>{};
    }
    if (response->status() < 200 || response->status() > 299) {
        return std::unexpected(
            fmt::format("Failed to fetch runtime voices: status {}", response->status()));
    }
    auto body = response->read_all();
    if (!body) {
        return std::unexpected("Failed to read runtime voice inventory: " + body.error().message);
    }
    auto voices = decode_voices(*body);
    if (!voices) {
        return std::unexpected("Failed to decode runtime voice inventory: " + voices.error());
    }
    return voices;
}

}  // namespace wim_dax::tts
