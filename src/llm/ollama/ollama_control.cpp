/*
 * Asks the server for its models, starts it and deletes models from it. The status query goes in
 * steps, from program found to server answering to names read, and stops at the first that fails,
 * keeping what it has learnt. Starting goes through the binary lookup and the detached launch,
 * while the HTTP calls build their address anew from ollama_base_url.
 */
#include "llm/ollama/ollama_control.h"

#include <thread>

#include <fmt/core.h>

#include "bindings/json/json_writer.h"
#include "llm/ollama/ollama_binary.h"
#include "llm/ollama/ollama_record_fields.h"
#include "platform/json/json_text.h"
#include "platform/log/log.h"

namespace wim_dax::llm::ollama {
namespace {

constexpr std::chrono::seconds kStatusLimit{3};

// The names of a tags answer; none when a required key is missing or mistyped.
std::optional<std::vector<std::string>> tag_names(std::string_view body) {
    const auto parsed = json::parse_json_text(body);
    if (!parsed || !parsed->is_object()) {
        return std::nullopt;
    }
    const auto models = parsed->find("models");
    if (models == parsed->end() || !models->is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    // One malformed entry discards the whole list: {"models":[{"name":"a"},{}]} gives none, not
    // just "a".
    for (const auto& entry : *models) {
        const auto name = entry.is_object() ? entry.find("name") : entry.end();
        if (!entry.is_object() || name == entry.end() || !name->is_string()) {
            return std::nullopt;
        }
        names.push_back(name->get<std::string>());
    }
    return names;
}

}  // namespace

nlohmann::ordered_json serialize_ollama_status(const OllamaStatus& status) {
    return *bindings::write_json_value(status);
}

OllamaStatus list_ollama_models() {
    OllamaStatus status;
    if (!find_ollama_binary()) {
        return status;
    }
    status.installed = true;
    // The limit covers the request as a whole, so a server that accepts the connection but never
    // replies cannot hold the caller much beyond it.
    const http::Client client({.total_timeout = kStatusLimit, .use_proxy = false});
    auto response = client.send({.url = ollama_base_url() + "/api/tags"});
    if (!response || response->status() < 200 || response->status() > 299) {
        return status;
    }
    status.running = true;
    if (auto body = response->read_all(); body) {
        // An unusable list leaves `running` true with no models, since the server did answer.
        status.models = tag_names(*body).value_or(std::vector<std::string>{});
    }
    return status;
}

std::expected<void, std::string> spawn_ollama_serve(std::chrono::milliseconds settle) {
    const auto program = find_ollama_binary();
    if (!program) {
        return std::unexpected(std::string("Ollama is not installed"));
    }
    log::info(kOllamaLogTarget, "Starting Ollama serve via: {}", *program);
    if (auto started = start_detached_serve(*program); !started) {
        return std::unexpected(
            fmt::format("Failed to start Ollama ({}): {}", *program, started.error()));
    }
    // Blocks the calling thread to give the server time to open its port. Nothing asks whether it
    // did, so success here does not mean that the server answers yet.
    std::this_thread::sleep_for(settle);
    return {};
}

std::expected<void, std::string> ollama_delete_model(std::string_view name,
                                                     const OllamaLimits& limits) {
    const auto client = ollama_long_client(limits);
    // The JSON library escapes quotes in the name but throws on invalid UTF-8, so `name` must be
    // valid UTF-8.
    auto response = client.send({.method = "DELETE",
                                 .url = ollama_base_url() + "/api/delete",
                                 .headers = {{"Content-Type", "application/json"}},
                                 .body = nlohmann::json{{"model", name}}.dump()});
    if (!response) {
        return std::unexpected(
            fmt::format("Failed to connect to Ollama: {}", response.error().message));
    }
    if (response->status() >= 200 && response->status() <= 299) {
        return {};
    }
    // The server's own text goes into the error; when it cannot be read, the status stands there
    // alone.
    const auto body = response->read_all();
    return std::unexpected(fmt::format("Failed to delete model ({}): {}",
                                       http::status_text(response->status()),
                                       body ? *body : std::string()));
}

}  // namespace wim_dax::llm::ollama
