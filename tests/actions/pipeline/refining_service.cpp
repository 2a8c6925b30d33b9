#include "actions/pipeline/refining_service.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "settings/field/post_process_cleanup_level.h"
#include "settings/field/post_process_enabled.h"
#include "settings/field/post_process_models.h"
#include "settings/field/post_process_prompts.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/field/post_process_providers.h"
#include "settings/field/post_process_selected_prompt_id.h"

namespace wim_dax::actions::pipeline::test {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kPreviewEvent = "post-process-preview-request";

// The id of the next preview request, once it was emitted.
std::optional<std::string> next_preview_id(PipelineHarness& h, std::size_t seen) {
    // With `seen` at 2 this waits for a third request and then reads index 2, so an earlier
    // request is not answered again. After five seconds without one the result is empty.
    if (!h.d.events->wait_for(kPreviewEvent, seen + 1, 5s))
        return std::nullopt;
    return h.payloads(kPreviewEvent).at(seen).at("request_id").get<std::string>();
}

}  // namespace

RefiningService::RefiningService(PipelineHarness& h, const std::string& refined) {
    // No proxy from the developer's environment may sit between a test and its fake.
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        h.d.home.unset_env(name);
    answer(refined);
}

wim_dax::test::ScriptedResponse RefiningService::reply(const std::string& content) {
    // The nested braces build {"choices":[{"message":{"content":...}}]}; dropping a level would
    // turn the array into an object.
    return {.body = nlohmann::json{{"choices", {{{"message", {{"content", content}}}}}}}.dump()};
}

void RefiningService::answer(const std::string& content) {
    server.on("POST", kChatPath, {reply(content)});
}

std::string RefiningService::local_url() const {
    return server.base_url() + "/v1";
}

std::string RefiningService::remote_url() const {
    return "http://[::ffff:127.0.0.1]:" + std::to_string(server.port()) + "/v1";
}

void RefiningService::configure(settings::AppSettings& s,
                                std::optional<std::string> base_url) const {
    settings::field::post_process_enabled(s) = true;
    settings::field::post_process_cleanup_level(s) = settings::PostProcessCleanupLevel::Medium;
    // The lists are replaced, not extended, and kProviderId ties provider, selection and model
    // together, so it must be the same in all three.
    settings::field::post_process_providers(s) = {
        {.id = kProviderId, .label = "Custom service", .base_url = base_url.value_or(local_url())}};
    settings::field::post_process_provider_id(s) = kProviderId;
    settings::field::post_process_models(s) = {{kProviderId, "llama3.2"}};
    settings::field::post_process_prompts(s) = {
        {.id = "p", .name = "Clean", .prompt = "Fix grammar."}};
    settings::field::post_process_selected_prompt_id(s) = "p";
}

void RefiningService::choose(PipelineHarness& h, const std::string& base_url) const {
    // A failed ASSERT leaves just this method: the settings stay as they were and the calling test
    // continues.
    ASSERT_TRUE(h.secrets->set(std::string("post_process_provider:") + kProviderId, "sk-test"));
    h.change([&](settings::AppSettings& s) { configure(s, base_url); });
}

std::vector<wim_dax::test::ReceivedRequest> RefiningService::chats() const {
    return server.requests("POST", kChatPath);
}

std::vector<std::string> RefiningService::system_prompts() const {
    std::vector<std::string> prompts;
    for (const auto& chat : chats())
        prompts.push_back(nlohmann::json::parse(chat.body)["messages"][0]["content"]);
    return prompts;
}

std::jthread answer_preview(PipelineHarness& h, bool accepted, std::optional<std::string> text,
                            std::chrono::milliseconds after) {
    // Counted on the caller's thread; counted inside the new one, a request raised in between
    // would be taken for an old one and missed.
    const std::size_t seen = h.d.events->count(kPreviewEvent);
    // Keep the result in a variable declared after the harness. A discarded jthread joins at once,
    // before any dictation could raise the request.
    return std::jthread([&h, seen, accepted, text = std::move(text), after] {
        const auto id = next_preview_id(h, seen);
        ASSERT_TRUE(id) << "no preview was requested";
        std::this_thread::sleep_for(after);
        EXPECT_TRUE(h.previews->resolve_preview(*id, accepted, text));
    });
}

std::jthread discard_preview(PipelineHarness& h) {
    const std::size_t seen = h.d.events->count(kPreviewEvent);
    return std::jthread([&h, seen] {
        const auto id = next_preview_id(h, seen);
        ASSERT_TRUE(id) << "no preview was requested";
        h.previews->discard_preview(*id);
    });
}

}  // namespace wim_dax::actions::pipeline::test
