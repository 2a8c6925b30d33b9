#pragma once

// The one road by which the program asks a language model for an answer. The provider's id
// chooses the route: Ollama's own chat interface, the built-in local model server, or the
// OpenAI-compatible interface for every other service.

#include <string_view>

#include "llm/chat_call.h"
#include "llm/stream_channel.h"
#include "settings/settings_types.h"

namespace wim_dax::llm {

ChatAnswer llm_chat(std::string_view api_key, std::string_view user_text,
                    const settings::PostProcessProvider& provider, std::string_view model,
                    const LlmAppContext* app_context);

ChatAnswer llm_chat_with_options(std::string_view api_key, std::string_view user_text,
                                 const LlmChatOptions& options,
                                 const settings::PostProcessProvider& provider,
                                 std::string_view model, const LlmAppContext* app_context);

// The only entry that forwards streaming updates.
ChatAnswer llm_chat_dispatch(std::string_view api_key, std::string_view user_text,
                             const LlmChatOptions& options,
                             const settings::PostProcessProvider& provider, std::string_view model,
                             const LlmAppContext* app_context, const StreamSender* stream_sender);

}  // namespace wim_dax::llm
