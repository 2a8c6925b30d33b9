#pragma once

// Ollama's own chat interface: the answer streams as one JSON chunk per line.

#include <optional>
#include <string>
#include <string_view>

#include "llm/chat_call.h"
#include "llm/stream_channel.h"
#include "settings/settings_types.h"

namespace wim_dax::llm {

// The provider's base URL without trailing slashes and "/v1" suffixes, then "/api/chat".
std::string ollama_chat_url(std::string_view base_url);

// Streams one answer, forwarding the text assembled so far after each piece.
ChatAnswer ollama_chat_stream(std::string_view api_key, std::string_view user_text,
                              const std::optional<std::string>& system_prompt,
                              const settings::PostProcessProvider& provider, std::string_view model,
                              const StreamSender* stream_sender, const LlmHttpLimits& limits = {});

}  // namespace wim_dax::llm
