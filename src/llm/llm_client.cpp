#include "llm/llm_client.h"

#include "llm/local_llm/local_llm_server.h"
#include "llm/ollama_chat.h"
#include "llm/openai_chat.h"

namespace wim_dax::llm {

ChatAnswer llm_chat(std::string_view api_key, std::string_view user_text,
                    const settings::PostProcessProvider& provider, std::string_view model,
                    const LlmAppContext* app_context) {
    return llm_chat_with_options(api_key, user_text, {}, provider, model, app_context);
}

ChatAnswer llm_chat_with_options(std::string_view api_key, std::string_view user_text,
                                 const LlmChatOptions& options,
                                 const settings::PostProcessProvider& provider,
                                 std::string_view model, const LlmAppContext* app_context) {
    return llm_chat_dispatch(api_key, user_text, options, provider, model, app_context, nullptr);
}

ChatAnswer llm_chat_dispatch(std::string_view api_key, std::string_view user_text,
                             const LlmChatOptions& options,
                             const settings::PostProcessProvider& provider, std::string_view model,
                             const LlmAppContext* app_context, const StreamSender* stream_sender) {
    const LlmHttpLimits limits = app_context ? app_context->http : LlmHttpLimits{};
    if (provider.id == "ollama" && !options.json_schema) {
        return ollama_chat_stream(api_key, user_text, options.system_prompt, provider, model,
                                  stream_sender, limits);
    }
    if (provider.id != "wim_dax_local") {
        return openai_chat_completion(api_key, user_text, options, provider, model, stream_sender,
                                      limits);
    }
    if (app_context == nullptr || app_context->local_llm == nullptr) {
        return std::unexpected(
            "Wim Dax Local requires the running app context to resolve its managed model store.");
    }
    auto endpoint = app_context->local_llm->run_local_llm_chat(std::string(model));
    if (!endpoint) {
        return std::unexpected(endpoint.error());
    }
    settings::PostProcessProvider local = provider;
    local.base_url = endpoint->base_url;
    // The server answers only to the key it was started with.
    return openai_chat_completion(endpoint->api_key, user_text, options, local, endpoint->model,
                                  stream_sender, limits);
}

}  // namespace wim_dax::llm
