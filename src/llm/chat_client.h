#pragma once

// What refinement needs of the language-model providers: the chat client and the platform
// language model. `actions/llm_providers.h` implements them over the provider clients.

#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "llm/stream_channel.h"
#include "settings/settings_records.h"

namespace wim_dax::llm {

struct LlmChatRequest {
    std::string api_key;  // empty when none is stored
    std::string user_message;
    std::string system_prompt;
    // Sent as the JSON-schema response format "transcription_output" with strict true.
    std::optional<nlohmann::ordered_json> response_format;
    settings::PostProcessProvider provider;
    std::string model;
    bool has_app_handle = false;  // the built-in local runtime needs the running application
    const StreamSender* chunks = nullptr;
};

// The answer's text, none when it had no content, or the failure text.
using LlmChatResult = std::expected<std::optional<std::string>, std::string>;

class LlmClient {
public:
    virtual ~LlmClient() = default;
    virtual LlmChatResult llm_chat_dispatch(LlmChatRequest request) = 0;
    virtual LlmChatResult llm_chat(const settings::PostProcessProvider& provider,
                                   const std::string& api_key, const std::string& model,
                                   const std::string& prompt) = 0;
};

class PlatformLanguageModel {
public:
    virtual ~PlatformLanguageModel() = default;
    // 1 when the on-device model can be used.
    virtual int is_apple_intelligence_available() = 0;
    virtual std::expected<std::string, std::string> run_apple_llm(const std::string& instructions,
                                                                  const std::string& text,
                                                                  int token_limit) = 0;
};

}  // namespace wim_dax::llm
