#pragma once

// One request to an OpenAI-compatible chat-completions interface, and its wire records.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "llm/chat_call.h"
#include "llm/stream_channel.h"
#include "platform/json/json_text.h"
#include "settings/settings_types.h"

namespace wim_dax::llm {

// The `ChatCompletionRequest` body: model, messages, response_format (only with a schema),
// max_tokens, temperature.
std::string chat_completion_request_body(std::string_view model, std::string_view user_text,
                                         const LlmChatOptions& options, std::uint64_t max_tokens);

// The system message when there is a prompt, then the user message.
nlohmann::ordered_json chat_messages(std::string_view user_text,
                                     const std::optional<std::string>& system_prompt);

// The first choice's content of a `ChatCompletionResponse`; none for no choices or a null
// content. Fails when the text is not such a response.
std::expected<std::optional<std::string>, std::string> read_chat_completion_content(
    std::string_view body);

// The `content` of a `ChatMessageResponse`: text, or none for null or a missing key.
std::expected<std::optional<std::string>, std::string> read_message_content(
    const nlohmann::json& message);

// Sends one chat completion to the provider's `base_url` + "/chat/completions".
ChatAnswer openai_chat_completion(std::string_view api_key, std::string_view user_text,
                                  const LlmChatOptions& options,
                                  const settings::PostProcessProvider& provider,
                                  std::string_view model, const StreamSender* stream_sender,
                                  const LlmHttpLimits& limits = {});

}  // namespace wim_dax::llm
