/*
 * Gives the preview routes real text refinement while the model's answers come from a fake HTTP
 * server. A test calls refine_through() to write a provider set-up into the settings, scripts the
 * server with chat_reply() at kChatPath, and then lets a route call refine() or use stages(). Both
 * work with the same services, built here from the model clients and an in-memory secret store.
 */
#pragma once

// The local API's previews over the dictation's own text stages and model clients, refining
// through an OpenAI-compatible service on 127.0.0.1 that the test scripts.

#include <memory>

#include <nlohmann/json.hpp>

#include "actions/llm_providers.h"
#include "actions/preview_command.h"
#include "actions/preview_text_stages.h"
#include "http_api/text_previews.h"
#include "platform/secrets/memory_secret_store.h"
#include "settings/field/post_process_cleanup_level.h"
#include "settings/field/post_process_enabled.h"
#include "settings/field/post_process_models.h"
#include "settings/field/post_process_prompts.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/field/post_process_providers.h"
#include "settings/field/post_process_selected_prompt_id.h"
#include "settings/settings_copy.h"
#include "settings/settings_service.h"
#include "support/fake_http_server.h"

namespace wim_dax::http_api::test {

inline constexpr const char* kChatPath = "/v1/chat/completions";

// Builds {"choices":[{"message":{"content":"..."}}]}, the part of a chat completion that carries
// the text; dump() escapes quotes and line breaks in it.
inline wim_dax::test::ScriptedResponse chat_reply(const std::string& content) {
    return {.body = nlohmann::json{{"choices", {{{"message", {{"content", content}}}}}}}.dump()};
}

class ServiceTextPreviews final : public TextPreviews {
public:
    explicit ServiceTextPreviews(std::shared_ptr<settings::SettingsService> settings)
        : settings_(std::move(settings)) {}

    std::expected<text_rules::PostProcessResult, std::string> refine(
        std::string_view text, const std::optional<std::string>& app_bundle_id_override) override {
        // The settings are read anew on each call, so a change made after construction counts from
        // the next preview.
        return actions::preview_post_process_text(services_, *settings::read_copy(*settings_), text,
                                                  app_bundle_id_override);
    }
    std::shared_ptr<text_rules::PreviewTextStages> stages() override { return stages_; }

    // Refinement on at a medium clean-up through the fake service.
    void refine_through(const wim_dax::test::FakeHttpServer& service) {
        (void)secrets_.set("post_process_provider:custom", "sk-test");
        // One update writes the whole set-up. The id "custom" must be the same in the provider,
        // the chosen provider id, the models map and the secret's name, as "p" must be in the
        // prompt and the chosen prompt id.
        settings_->update_settings([&](settings::AppSettings& s) {
            settings::field::post_process_enabled(s) = true;
            settings::field::post_process_cleanup_level(s) =
                settings::PostProcessCleanupLevel::Medium;
            // The base URL ends in /v1, which makes kChatPath the full path of a chat request on
            // the server.
            settings::field::post_process_providers(s) = {
                {.id = "custom", .label = "Custom", .base_url = service.base_url() + "/v1"}};
            settings::field::post_process_provider_id(s) = "custom";
            settings::field::post_process_models(s) = {{"custom", "llama3.2"}};
            settings::field::post_process_prompts(s) = {
                {.id = "p", .name = "Clean", .prompt = "Fix grammar."}};
            settings::field::post_process_selected_prompt_id(s) = "p";
        });
    }

private:
    std::shared_ptr<settings::SettingsService> settings_;
    // Order matters from here on, as members are built top to bottom: llm_ takes the context's
    // address, services_ takes the clients and the store, and stages_ takes services_.
    llm::LlmAppContext llm_context_;
    actions::ProviderLlmClient llm_{&llm_context_};
    actions::BridgePlatformLanguageModel platform_;
    secrets::MemorySecretStore secrets_;
    actions::PostProcessServices services_{llm_, platform_, secrets_, nullptr};
    std::shared_ptr<text_rules::PreviewTextStages> stages_ =
        std::make_shared<actions::BasicPreviewTextStages>(services_);
};

}  // namespace wim_dax::http_api::test
