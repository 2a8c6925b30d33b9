/*
 * Forwards refinement's model calls to the llm functions, adding the application context or the
 * platform bridge that each object was built with.
 */
#include "actions/llm_providers.h"

#include "llm/llm_client.h"
#include "llm/platform_calls.h"

namespace wim_dax::actions {

llm::LlmChatResult ProviderLlmClient::llm_chat_dispatch(llm::LlmChatRequest request) {
    // The request is held by value, so these two fields can be moved out; the call below reads
    // only its other fields.
    const llm::LlmChatOptions options{.system_prompt = std::move(request.system_prompt),
                                      .json_schema = std::move(request.response_format)};
    return llm::llm_chat_dispatch(request.api_key, request.user_message, options, request.provider,
                                  request.model, request.has_app_handle ? app_context_ : nullptr,
                                  request.chunks);
}

llm::LlmChatResult ProviderLlmClient::llm_chat(const settings::PostProcessProvider& provider,
                                               const std::string& api_key, const std::string& model,
                                               const std::string& prompt) {
    // There is no handle flag on this path: the context goes along whenever the client was
    // constructed with one.
    return llm::llm_chat(api_key, prompt, provider, model, app_context_);
}

int BridgePlatformLanguageModel::is_apple_intelligence_available() {
    return bridge_.is_apple_intelligence_available();
}

std::expected<std::string, std::string> BridgePlatformLanguageModel::run_apple_llm(
    const std::string& instructions, const std::string& text, int token_limit) {
    // bridge_ is a reference, so the bridge must outlive this object.
    return llm::run_apple_llm(instructions, text, token_limit, bridge_);
}

}  // namespace wim_dax::actions
