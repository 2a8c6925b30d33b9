#pragma once

// Refinement's road to real models: the provider chat client and the platform bridge's
// on-device language model.

#include "llm/chat_call.h"
#include "llm/chat_client.h"
#include "llm/platform_bridge.h"

namespace wim_dax::actions {

// Chat requests through the provider clients. The application context (the built-in local
// server) goes with a request only when the caller holds the application handle.
class ProviderLlmClient final : public llm::LlmClient {
public:
    explicit ProviderLlmClient(const llm::LlmAppContext* app_context = nullptr)
        : app_context_(app_context) {}

    llm::LlmChatResult llm_chat_dispatch(llm::LlmChatRequest request) override;
    llm::LlmChatResult llm_chat(const settings::PostProcessProvider& provider,
                                const std::string& api_key, const std::string& model,
                                const std::string& prompt) override;

private:
    const llm::LlmAppContext* app_context_;
};

class BridgePlatformLanguageModel final : public llm::PlatformLanguageModel {
public:
    explicit BridgePlatformLanguageModel(
        const llm::PlatformBridge& bridge = llm::system_platform_bridge())
        : bridge_(bridge) {}

    int is_apple_intelligence_available() override;
    std::expected<std::string, std::string> run_apple_llm(const std::string& instructions,
                                                          const std::string& text,
                                                          int token_limit) override;

private:
    const llm::PlatformBridge& bridge_;
};

}  // namespace wim_dax::actions
