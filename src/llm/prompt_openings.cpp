#include "llm/prompt_openings.h"

#include <fmt/core.h>

#include "llm/llm_http_client.h"
#include "llm/openai_chat.h"

namespace wim_dax::llm {

std::expected<void, std::string> read_prompt_openings(const local_llm::LocalLlmEndpoint& server,
                                                      const std::vector<PromptOpening>& openings) {
    const settings::PostProcessProvider provider{.id = "wim_dax_local",
                                                 .base_url = server.base_url};
    const std::string url = fmt::format("{}/chat/completions", server.base_url);
    for (const PromptOpening& opening : openings) {
        // One token: the reading of the prompt is what is wanted, not an answer.
        auto response = post_chat_request(
            provider, server.api_key, {}, url,
            chat_completion_request_body(server.model, opening.user_message,
                                         {.system_prompt = opening.system_prompt}, 1));
        if (!response) {
            return std::unexpected(response.error());
        }
        if (auto body = response->read_all(); !body) {
            return std::unexpected(
                fmt::format("Failed to read the local server's answer: {}", body.error().message));
        }
    }
    return {};
}

}  // namespace wim_dax::llm
