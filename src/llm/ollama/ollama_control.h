#pragma once

// Asking the local Ollama server what it holds, starting it and deleting its models.

#include <chrono>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "llm/ollama/ollama_endpoint.h"

namespace wim_dax::llm::ollama {

struct OllamaStatus {
    bool installed = false;  // the program was found
    bool running = false;    // the server answered the model list with success
    std::vector<std::string> models;

    bool operator==(const OllamaStatus&) const = default;
};

// "installed", "running", "models".
nlohmann::ordered_json serialize_ollama_status(const OllamaStatus& status);

// Never fails; answers within about three seconds when nothing listens.
OllamaStatus list_ollama_models();

// Starts `ollama serve` and returns after `settle`; the server is left running.
std::expected<void, std::string> spawn_ollama_serve(
    std::chrono::milliseconds settle = std::chrono::seconds(2));

// DELETE /api/delete for the model.
std::expected<void, std::string> ollama_delete_model(std::string_view name,
                                                     const OllamaLimits& limits = {});

}  // namespace wim_dax::llm::ollama
