#pragma once

// What every chat request of the program carries and what it gets back.

#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace wim_dax::llm {

namespace local_llm {
class LocalLlmServer;
}

// Success with the answer, absent when the service produced no content, or one error text.
using ChatAnswer = std::expected<std::optional<std::string>, std::string>;

// The optional message inputs of a chat request.
struct LlmChatOptions {
    std::optional<std::string> system_prompt;
    // Structured output; written unchanged, members in the order given.
    std::optional<nlohmann::ordered_json> json_schema;
};

// How long a language-model request may wait on the network before it fails.
struct LlmHttpLimits {
    std::chrono::milliseconds connect_timeout = std::chrono::seconds(10);
    // No byte for this long ends the request as a transport failure.
    std::chrono::milliseconds stall_timeout = std::chrono::seconds(300);
};

// What the chat client needs of the running application.
struct LlmAppContext {
    local_llm::LocalLlmServer* local_llm = nullptr;  // the built-in local model server
    LlmHttpLimits http;
};

}  // namespace wim_dax::llm
