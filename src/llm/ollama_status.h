#pragma once

// The local Ollama server: whether it is installed and running, its models, and its start.

#include <expected>
#include <string>
#include <vector>

namespace wim_dax::llm {

// WIM_DAX_OLLAMA_URL names another base address (tests); otherwise Ollama's own loopback port.
inline constexpr const char* kOllamaUrlVariable = "WIM_DAX_OLLAMA_URL";

struct OllamaStatus {
    bool installed = false;  // the `ollama` program is on PATH
    bool running = false;    // its server answered "/api/tags"
    std::vector<std::string> models;
};

std::string ollama_base_url();

// Always a status: a server that does not answer is not running.
OllamaStatus list_ollama_models();

// Starts `ollama serve` from the command thread "start-ollama-serve" and returns at once;
// "Failed to start Ollama command thread: {}" when that thread cannot start.
std::expected<void, std::string> start_ollama_serve();

}  // namespace wim_dax::llm
