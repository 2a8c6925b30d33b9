#pragma once

// A fake OpenAI-compatible chat service on 127.0.0.1 as the provider of refinement and of the
// selection rewrite.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/app_settings.h"
#include "support/fake_http_server.h"
#include "support/temp_home.h"

namespace wim_dax::actions::pipeline::test {

class FakeRefiner {
public:
    static constexpr const char* kChat = "/v1/chat/completions";

    explicit FakeRefiner(wim_dax::test::TempHome& home) {
        // No proxy from the developer's environment may sit between a run and its fake.
        for (const char* name :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            home.unset_env(name);
        answer("Hello there, my friend.");
    }

    // A chat answer whose message is `content`.
    static wim_dax::test::ScriptedResponse reply(const std::string& content) {
        return {.body =
                    nlohmann::json{{"choices", {{{"message", {{"content", content}}}}}}}.dump()};
    }

    // Every later chat request gets `content` as the model's message.
    void answer(const std::string& content) { server.on("POST", kChat, reply(content)); }

    // Refinement on at a medium clean-up through this service.
    void configure(settings::AppSettings& s) const {
        s.post_process_enabled = true;
        s.post_process_cleanup_level = settings::PostProcessCleanupLevel::Medium;
        s.post_process_providers = {{.id = "custom",
                                     .label = "Fake service",
                                     .base_url = server.base_url() + "/v1",
                                     .supports_structured_output = false}};
        s.post_process_provider_id = "custom";
        s.post_process_models = {{"custom", "llama3.2"}};
        s.post_process_prompts = {{.id = "p", .name = "Clean", .prompt = "Fix grammar."}};
        s.post_process_selected_prompt_id = "p";
    }

    std::vector<wim_dax::test::ReceivedRequest> chats() const {
        return server.requests("POST", kChat);
    }

    // The system message of every chat request, in order.
    std::vector<std::string> system_prompts() const {
        std::vector<std::string> prompts;
        for (const auto& chat : chats())
            prompts.push_back(nlohmann::json::parse(chat.body)["messages"][0]["content"]);
        return prompts;
    }

    wim_dax::test::FakeHttpServer server;
};

}  // namespace wim_dax::actions::pipeline::test
