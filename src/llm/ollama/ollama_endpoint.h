#pragma once

// Where the local Ollama server answers and how long a request to it may wait.

#include <chrono>
#include <string>

#include "platform/http/http_client.h"

namespace wim_dax::llm::ollama {

inline constexpr std::string_view kOllamaLogTarget = "wim_dax::ollama";
inline constexpr std::string_view kDefaultOllamaUrl = "http://127.0.0.1:11434";

// WIM_DAX_OLLAMA_URL when set, else the local server's fixed address; read on every call.
std::string ollama_base_url();

// The limits of the requests that may run as long as a download.
struct OllamaLimits {
    std::chrono::milliseconds connect_timeout = std::chrono::seconds(10);
    // No byte for this long ends the request with the client's transport text.
    std::chrono::milliseconds stall_timeout = std::chrono::seconds(300);
};

// A client for the local server: no proxy, the given limits.
http::Client ollama_long_client(const OllamaLimits& limits);

}  // namespace wim_dax::llm::ollama
