/*
 * Turns one parsed command into one HTTP exchange and its outcome into an exit status. run works
 * out the port, the base address and, for commands other than the health check, the token, then
 * dispatches. health and models hand a request and a rendering function to query, while transcribe
 * builds its own upload; both routes go through exchange. Errors travel back as values or as
 * exceptions caught beside the decoding code, and end in fail, which supplies the status 1.
 */
#include "cli/cli_client.h"

#include "history/subtitles.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "cli/api_connection.h"
#include "cli/http_status.h"
#include "core/secrets/secrets.h"
#include "platform/http/http_client.h"
#include "platform/http/multipart_form.h"
#include "platform/posix/bounded_read.h"
#include "platform/secrets/keychain_secret_store.h"
#include "settings/settings_service.h"

namespace wim_dax::cli::cli_client {
namespace {

using nlohmann::json;

// Bounds the health and model queries, which go through query.
constexpr auto kQueryTimeout = std::chrono::seconds(30);
// Ten minutes for the whole exchange, so the upload of the audio counts against it as well as the
// wait for the text.
constexpr auto kTranscribeTimeout = std::chrono::seconds(600);
constexpr std::string_view kTokenHeader = "x-wim-dax-api-token";

// An unset variable gives nullopt, while one set to nothing gives an empty view, so the two stay
// distinct. The view points into the process environment and must be used before that variable is
// changed.
std::optional<std::string_view> env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::nullopt : std::optional<std::string_view>(value);
}

// Returns the failure status so that a caller can report and leave in one statement.
int fail(const std::string& message) {
    std::fputs((message + "\n").c_str(), stderr);
    return 1;
}

// The flush is checked because fwrite may only fill the buffer: a full disk or a closed pipe can
// show up first at fflush. Such a failure gives status 1 without a message. Empty text counts as
// success, since 0 bytes were asked for and 0 written.
int print(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        return 1;
    }
    return 0;
}

int unreachable(const std::string& error) {
    return fail(
        fmt::format("Could not reach the Wim Dax local API: {}\nOpen the app, turn on Settings → "
                    "Diagnostics → Labs features, then Settings → Automation & Agents → Enable "
                    "local API.",
                    error));
}

// The stored token of the keyring; without a Secret Service that is a read failure too.
class LoopbackTokenStore final : public secrets::SecretStore {
public:
    std::expected<std::optional<std::string>, std::string> get(std::string_view key) override {
        // Reported as an error and not as nullopt, so the caller can tell a missing keyring
        // service from a service that holds no token. The check runs on each get; set and remove
        // go straight to the keyring.
        if (!secrets::KeychainSecretStore::service_available()) {
            return std::unexpected(std::string("no Secret Service is running on the session bus"));
        }
        return keychain_.get(key);
    }
    std::expected<void, std::string> set(std::string_view key, std::string_view value) override {
        return keychain_.set(key, value);
    }
    std::expected<void, std::string> remove(std::string_view key) override {
        return keychain_.remove(key);
    }

private:
    secrets::KeychainSecretStore keychain_{std::string(core::kSecretService)};
};

// Reads a required member; "missing field `name`" or "invalid type ..." when it cannot.
template <typename T>
T required(const json& object, const char* name) {
    // A value that is not an object is treated like an object without the field, so an answer of
    // [] is reported as a missing field.
    if (!object.is_object() || !object.contains(name)) {
        throw std::runtime_error(fmt::format("missing field `{}`", name));
    }
    // A wrong type makes get throw. That exception and the one above both derive from
    // std::exception, so callers need a single catch, and must have one.
    return object.at(name).get<T>();
}

std::expected<json, std::string> read_body(const std::string& body) {
    // With exceptions switched off, parse marks bad input as discarded instead of throwing; an
    // empty body is also bad input.
    json parsed = json::parse(body, nullptr, false);
    if (parsed.is_discarded()) {
        return std::unexpected(std::string("the answer is not JSON"));
    }
    return parsed;
}

std::vector<http::Header> token_header(const std::optional<std::string>& token) {
    if (!token) {
        return {};
    }
    // The sensitive mark is what exchange looks for when it decides on the listener check. A token
    // header built without it would go out unchecked.
    return {{.name = std::string(kTokenHeader), .value = *token, .sensitive = true}};
}

// Holds whatever the server answered, error statuses included, so callers must test the status
// before they decode the body.
struct Answer {
    int status = 0;
    std::string body;
};

// The token opens everything but the health check: it goes out only on a connection to this
// user's own listener.
const OwnListenerCheck kOwnListener;

// One whole exchange with the local API within `timeout`; a request that carries the token is
// sent only past the listener check, whose refusal is the answer then.
std::expected<Answer, http::Error> exchange(http::Request request, std::chrono::seconds timeout) {
    // Has to be worked out before the request is moved into send, and before the client is built,
    // because the check is part of the client's options.
    const bool credentialed = std::ranges::any_of(
        request.headers, [](const http::Header& header) { return header.sensitive; });
    // A transcription may keep the answer back for a long time: only the total limit holds.
    const http::Client client({.total_timeout = timeout,
                               .stall_timeout = {},
                               .connection_check = credentialed ? &kOwnListener : nullptr});
    auto response = client.send(std::move(request));
    if (!response) {
        return std::unexpected(response.error());
    }
    // The body is read separately from send, so an exchange can still fail after a status has
    // arrived; that status is then dropped and the error returned.
    auto body = response->read_all();
    if (!body) {
        return std::unexpected(body.error());
    }
    return Answer{response->status(), std::move(*body)};
}

// A Refused error is shown with its own message alone. Other kinds also get the hint about opening
// the app and enabling the API.
int unanswered(const http::Error& error) {
    return error.kind == http::ErrorKind::Refused ? fail(error.message)
                                                  : unreachable(error.message);
}

// Takes the message from an answer such as {"error": "busy"}, giving busy. Plain text, or an error
// member that is not a string, comes back as the whole body. Parsing must not throw here, because
// the callers use this outside their try blocks.
std::string api_error_text(const std::string& body) {
    const json parsed = json::parse(body, nullptr, false);
    if (parsed.is_object() && parsed.contains("error") && parsed.at("error").is_string()) {
        return parsed.at("error").get<std::string>();
    }
    return body;
}

// A GET of the local API whose JSON answer `render` turns into the printed text; an error
// answer is reported with the server's own message.
int query(http::Request request, const std::function<std::string(const json& body)>& render) {
    const auto response = exchange(std::move(request), kQueryTimeout);
    if (!response) {
        return unanswered(response.error());
    }
    // Only 2xx passes, so a redirect is reported as an API error. A 204 with an empty body passes
    // here and then fails as not being JSON.
    if (response->status < 200 || response->status > 299) {
        return fail(fmt::format("API error ({}): {}", status_with_reason(response->status),
                                api_error_text(response->body)));
    }
    try {
        const auto body = read_body(response->body);
        if (!body) {
            return fail("invalid response from API: " + body.error());
        }
        // The text is rendered completely before anything is printed, so an answer with a missing
        // field leaves standard output empty.
        return print(render(*body));
    } catch (const std::exception& e) {
        return fail(fmt::format("invalid response from API: {}", e.what()));
    }
}

int health(const std::string& base) {
    // Sends no token header, so exchange leaves out the listener check.
    return query({.url = base + "/v1/health"}, [](const json& body) {
        return fmt::format("status: {}\nversion: {}\n", required<std::string>(body, "status"),
                           required<std::string>(body, "version"));
    });
}

int models(const std::string& base, bool as_json, const std::optional<std::string>& token) {
    return query(
        {.url = base + "/v1/models", .headers = token_header(token)}, [as_json](const json& body) {
            // Reading this first also proves that the body is an object, which the lookups of
            // current below rely on.
            const auto available = required<std::vector<std::string>>(body, "available");
            std::optional<std::string> current;
            // A missing member and a null one both mean that no model is loaded; any other value
            // that is not a string throws and is reported by query.
            if (body.contains("current") && !body.at("current").is_null()) {
                current = body.at("current").get<std::string>();
            }
            // The JSON form keeps the current key even when there is no model: {"available":
            // ["a"]} prints current as null here and as "(none loaded)" in the text form.
            if (as_json) {
                const json out = {{"available", available},
                                  {"current", current ? json(*current) : json(nullptr)}};
                return out.dump(2) + "\n";
            }
            std::string text =
                fmt::format("current: {}\navailable:\n", current.value_or("(none loaded)"));
            for (const auto& id : available) {
                text += fmt::format("  {}\n", id);
            }
            return text;
        });
}

// The local API takes a whole upload of 128 MiB; the form around the audio needs a little of it.
constexpr std::uint64_t kMaxAudioBytes = std::uint64_t{127} << 20;

// The audio as the route will take it: a regular file (or the standard input) within the
// upload's bound, judged before it is read, and never read beyond the bound.
std::expected<std::string, std::string> read_audio(const std::string& path) {
    // A lone dash selects standard input, so a file of that name has to be given as ./-. The bound
    // is 127 × 1048576 = 133169152 bytes for both sources.
    auto bytes = path == "-" ? posix::read_bounded(STDIN_FILENO, kMaxAudioBytes)
                             : posix::read_regular_file(path, kMaxAudioBytes);
    if (bytes) {
        return std::move(*bytes);
    }
    const std::string source = path == "-" ? std::string("stdin") : "'" + path + "'";
    std::string reason = bytes.error().reason;
    if (bytes.error().kind == posix::ReadRefusal::Kind::TooLarge) {
        reason += ", more than the local API takes in one upload";
    }
    return std::unexpected(fmt::format("failed to read {}: {}", source, reason));
}

}  // namespace

// The audio is read in full before any connection is made, so an unreadable file fails without
// contacting the API.
int transcribe(const std::string& base_url, const std::string& path,
               cli::CliTranscriptFormat format, const std::optional<std::string>& token) {
    auto audio = read_audio(path);
    if (!audio) {
        return fail(audio.error());
    }
    // The part's file name and type are fixed whatever the path was, so the user's own file name
    // is not sent.
    auto form = http::multipart_form({}, {"file", "audio.wav", "audio/wav", std::move(*audio)});
    auto headers = token_header(token);
    // Must come from the same form as the body, since it names the boundary that delimits the
    // parts. Without a token this is the only header in the list.
    headers.push_back({.name = "Content-Type", .value = std::move(form.content_type)});
    const auto response = exchange({.method = "POST",
                                    .url = base_url + "/v1/transcribe",
                                    .headers = std::move(headers),
                                    .body = std::move(form.body)},
                                   kTranscribeTimeout);
    if (!response) {
        return unanswered(response.error());
    }
    if (response->status < 200 || response->status > 299) {
        return fail(fmt::format("API error ({}): {}", status_with_reason(response->status),
                                api_error_text(response->body)));
    }
    try {
        const auto body = read_body(response->body);
        if (!body) {
            return fail("invalid transcription response: " + body.error());
        }
        const auto text = required<std::string>(*body, "text");
        // Required for every format: an answer without segments fails even when only the text is
        // wanted.
        const auto segments = required<json>(*body, "segments");
        // Returns before the single segments are looked at, so a malformed segment affects only
        // the other formats.
        if (format == cli::CliTranscriptFormat::Text) {
            return print(text + "\n");
        }
        // Starts as an explicit array so that a transcript without segments prints [] and not
        // null. Only the three fields read below are carried over; anything else in a segment is
        // dropped.
        json rebuilt = json::array();
        std::vector<history::TimedSegment> timed;
        for (const auto& segment : segments) {
            timed.push_back({.text = required<std::string>(segment, "text"),
                             .start_ms = required<std::uint64_t>(segment, "start_ms"),
                             .end_ms = required<std::uint64_t>(segment, "end_ms")});
            rebuilt.push_back({{"end_ms", timed.back().end_ms},
                               {"start_ms", timed.back().start_ms},
                               {"text", timed.back().text}});
        }
        if (format == cli::CliTranscriptFormat::Srt) {
            return print(history::subtitles::render_srt(timed));
        }
        if (format == cli::CliTranscriptFormat::Vtt) {
            return print(history::subtitles::render_vtt(timed));
        }
        return print(json{{"segments", rebuilt}, {"text", text}}.dump(2) + "\n");
    } catch (const std::exception& e) {
        return fail(fmt::format("invalid transcription response: {}", e.what()));
    }
}

int run(const cli::CliCommand& command) {
    const auto settings_file = settings::default_settings_store_path();
    // The settings are read for the fallback port even when the environment variable is set,
    // because both arguments are evaluated before the call. Without a settings path the fallback
    // is kDefaultApiPort.
    const std::uint16_t port =
        api_port_from(env("WIM_DAX_API_PORT"),
                      settings_file ? configured_api_port(*settings_file) : kDefaultApiPort);
    const std::string base = api_base_url(port);
    // Leaves before the token lookup, so a health check works without a keyring and never queries
    // it.
    if (std::holds_alternative<cli::CliCommand::Health>(command.value)) {
        return health(base);
    }
    LoopbackTokenStore store;
    const auto token = api_token_from(env("WIM_DAX_API_TOKEN"), store);
    if (const auto* t = std::get_if<cli::CliCommand::Transcribe>(&command.value)) {
        return transcribe(base, t->path, t->format, token);
    }
    if (const auto* m = std::get_if<cli::CliCommand::Models>(&command.value)) {
        return models(base, m->json, token);
    }
    return health(base);
}

}  // namespace wim_dax::cli::cli_client
