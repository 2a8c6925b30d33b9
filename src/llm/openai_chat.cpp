/*
 * Performs a chat completion against an OpenAI-style server in one exchange. The request body is
 * built from the messages, an optional JSON schema and an output token limit; the reply is read
 * whole, checked, and reduced to the text of its first choice. That text goes to the stream sender
 * once, complete, and is then returned. The message builder and the message reader also serve the
 * Ollama chat code, so a change to either affects both.
 */
#include "llm/openai_chat.h"

#include <chrono>

#include <fmt/core.h>

#include "llm/json_describe.h"
#include "llm/llm_http_client.h"
#include "llm/token_estimate.h"
#include "platform/log/log.h"

namespace wim_dax::llm {
namespace {

constexpr std::string_view kLogTarget = "wim_dax::llm_client";

std::string dump(const nlohmann::ordered_json& value) {
    // Compact output; invalid UTF-8 in the text becomes U+FFFD, where the default handler would
    // throw.
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::expected<std::optional<std::string>, std::string> read_choice(const nlohmann::json& choice) {
    if (!choice.is_object()) {
        return std::unexpected(invalid_type(choice, "struct ChatChoice"));
    }
    const auto message = choice.find("message");
    // Here the message is required, whereas an Ollama stream chunk may come without one.
    if (message == choice.end()) {
        return std::unexpected(missing_field("message"));
    }
    return read_message_content(*message);
}

}  // namespace

nlohmann::ordered_json chat_messages(std::string_view user_text,
                                     const std::optional<std::string>& system_prompt) {
    nlohmann::ordered_json messages = nlohmann::ordered_json::array();
    // A missing prompt adds no system message, but an empty one is still sent. The system message
    // must come before the user's.
    if (system_prompt) {
        messages.push_back({{"role", "system"}, {"content", *system_prompt}});
    }
    messages.push_back({{"role", "user"}, {"content", std::string(user_text)}});
    return messages;
}

std::string chat_completion_request_body(std::string_view model, std::string_view user_text,
                                         const LlmChatOptions& options, std::uint64_t max_tokens) {
    nlohmann::ordered_json body;
    body["model"] = std::string(model);
    body["messages"] = chat_messages(user_text, options.system_prompt);
    // Without a schema the key is left out entirely, so the server is free to answer in plain
    // text.
    if (options.json_schema) {
        body["response_format"] = {{"type", "json_schema"},
                                   {"json_schema",
                                    {{"name", "transcription_output"},
                                     {"strict", true},
                                     {"schema", *options.json_schema}}}};
    }
    body["max_tokens"] = max_tokens;
    body["temperature"] = 0.0;
    return dump(body);
}

std::expected<std::optional<std::string>, std::string> read_message_content(
    const nlohmann::json& message) {
    if (!message.is_object()) {
        return std::unexpected(invalid_type(message, "struct ChatMessageResponse"));
    }
    const auto content = message.find("content");
    // No content is a valid answer, not a failure: {"role":"assistant","content":null} gives none,
    // while a number as content is a type error.
    if (content == message.end() || content->is_null()) {
        return std::optional<std::string>();
    }
    if (!content->is_string()) {
        return std::unexpected(invalid_type(*content, "a string"));
    }
    return std::optional<std::string>(content->get<std::string>());
}

std::expected<std::optional<std::string>, std::string> read_chat_completion_content(
    std::string_view body) {
    auto parsed = json::parse_json_text(body);
    if (!parsed) {
        return std::unexpected(parsed.error());
    }
    if (!parsed->is_object()) {
        return std::unexpected(invalid_type(*parsed, "struct ChatCompletionResponse"));
    }
    const auto choices = parsed->find("choices");
    if (choices == parsed->end()) {
        return std::unexpected(missing_field("choices"));
    }
    if (!choices->is_array()) {
        return std::unexpected(invalid_type(*choices, "a sequence"));
    }
    // Stays none for an empty "choices" array, which is therefore accepted.
    std::optional<std::string> first;
    // All choices are checked although only the first is used, so a malformed second one fails the
    // whole answer.
    for (std::size_t index = 0; index < choices->size(); ++index) {
        auto content = read_choice((*choices)[index]);
        if (!content) {
            return std::unexpected(content.error());
        }
        if (index == 0) {
            first = std::move(*content);
        }
    }
    return first;
}

ChatAnswer openai_chat_completion(std::string_view api_key, std::string_view user_text,
                                  const LlmChatOptions& options,
                                  const settings::PostProcessProvider& provider,
                                  std::string_view model, const StreamSender* stream_sender,
                                  const LlmHttpLimits& limits) {
    const std::string url =
        fmt::format("{}/chat/completions", without_trailing_slashes(provider.base_url));
    const auto started = std::chrono::steady_clock::now();
    // The estimate counts the schema and serves only the log; the output limit is worked out from
    // the two texts alone.
    const std::uint64_t prompt_estimate =
        prompt_token_estimate(user_text, options.system_prompt, options.json_schema);
    const std::uint64_t max_tokens = output_token_limit(user_text, options.system_prompt);
    log::debug(kLogTarget, "Sending chat completion request to: {}", url);
    std::string request_body = chat_completion_request_body(model, user_text, options, max_tokens);
    // The whole request, dictated words included: only where tracing was asked for.
    log::trace(kLogTarget, "Chat completion request body: {}", request_body);

    // The body is moved away here, so it has to be traced before this call.
    auto response = post_chat_request(provider, api_key, limits, url, std::move(request_body));
    if (!response) {
        return std::unexpected(response.error());
    }
    auto body = response->read_all();
    if (!body) {
        return std::unexpected(
            fmt::format("Failed to parse API response: {}", body.error().message));
    }
    auto content = read_chat_completion_content(*body);
    if (!content) {
        // Has the same prefix as a failed read above; only the detail after it tells the two
        // apart.
        return std::unexpected(fmt::format("Failed to parse API response: {}", content.error()));
    }
    log::debug(kLogTarget,
               "LLM request completed in {} (provider='{}', model='{}', prompt_tokens_est={}, "
               "max_output_tokens={})",
               format_elapsed(std::chrono::steady_clock::now() - started), provider.id, model,
               prompt_estimate, max_tokens);
    // Tests whether there is content, not whether it is empty: an empty string is still sent and
    // returned as such, and none sends nothing. The update must precede the return, which moves
    // the text out.
    if (*content) {
        send_stream_update(stream_sender, **content);
    }
    return std::move(*content);
}

}  // namespace wim_dax::llm
