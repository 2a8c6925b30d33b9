#pragma once

// A fake OpenAI-compatible service on 127.0.0.1 that refines every transcript, the settings
// that send a dictation to it, and a user who answers the preview window.

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "actions/pipeline/pipeline_fixture.h"
#include "support/fake_http_server.h"

namespace wim_dax::actions::pipeline::test {

inline constexpr const char* kChatPath = "/v1/chat/completions";
inline constexpr const char* kProviderId = "custom";

// A selection rewrite the output guards let through: instructions and rewrite of about the
// same length.
inline constexpr const char* kRewriteInstructions =
    "please make this sentence sound more formal and polite";
inline constexpr const char* kRewriteSelected = "hey guys the meeting got moved to friday ok";
inline constexpr const char* kRewritten = "Hello everyone, the meeting has been moved to Friday.";

class RefiningService {
public:
    // Every chat request is answered with `refined`.
    explicit RefiningService(PipelineHarness& h,
                             const std::string& refined = "Hello there, my friend.");

    // A chat answer whose message is `content`.
    static wim_dax::test::ScriptedResponse reply(const std::string& content);
    // Every later chat request gets `content` as the model's message.
    void answer(const std::string& content);

    // 127.0.0.1 is a local provider; the IPv4-mapped form of the same address is remote to
    // the locality rule and still reaches this server.
    std::string local_url() const;
    std::string remote_url() const;
    // Refinement on at a medium clean-up through this service at `base_url` (none: the local
    // address), with its model and a prompt.
    void configure(settings::AppSettings& s, std::optional<std::string> base_url = {}) const;
    // `configure` in the harness' settings, with the provider's key stored.
    void choose(PipelineHarness& h, const std::string& base_url) const;
    std::vector<wim_dax::test::ReceivedRequest> chats() const;
    // The system message of every chat request, in order.
    std::vector<std::string> system_prompts() const;

    wim_dax::test::FakeHttpServer server;
};

// Waits on another thread for the next preview request, then after `after` answers it as the
// user does in the preview window. The thread is joined when the result goes.
std::jthread answer_preview(PipelineHarness& h, bool accepted,
                            std::optional<std::string> text = std::nullopt,
                            std::chrono::milliseconds after = {});

// Discards the next preview request on another thread, as closing its window does.
std::jthread discard_preview(PipelineHarness& h);

}  // namespace wim_dax::actions::pipeline::test
