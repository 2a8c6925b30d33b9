#pragma once

// One chat-completions request to an OpenAI-compatible service.

#include <chrono>
#include <expected>
#include <optional>
#include <string>

namespace wim_dax::text_rules {

struct ChatRequest {
    std::string base_url;  // "/chat/completions" is appended after trailing slashes go
    std::string api_key;   // sent as a bearer token when not empty
    std::string model;
    std::string system_prompt;
    std::string user_message;
    bool local = false;  // local services are reached without a proxy
    std::chrono::seconds timeout{120};
};

// The answer's first message content; none when the service produced no content.
std::expected<std::optional<std::string>, std::string> chat_completion(const ChatRequest& request);

// Whether a base URL points at this machine: http or https to localhost, 127.0.0.0/8 or ::1.
bool is_loopback_base_url(std::string_view base_url);

}  // namespace wim_dax::text_rules
