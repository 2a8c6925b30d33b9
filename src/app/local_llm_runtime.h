#pragma once

#include <memory>
#include <optional>

#include "actions/post_process.h"
#include "llm/local_llm/local_llm_prewarm.h"
#include "llm/local_llm/local_llm_server.h"
#include "llm/prompt_openings.h"
#include "settings/settings_types.h"

namespace wim_dax::app {

// The local model server, made early for the external-drive watcher, and its start-up load,
// begun later in the sequence. The server is shut down first, so a load under way ends at once,
// then the load's thread is joined.
struct LocalLlmRuntime final {
    ~LocalLlmRuntime() { server.shutdown(); }

    // The loaded server then reads the instructions the first refinement will send.
    void start_prewarm(const settings::AppSettings& settings) {
        auto openings = actions::local_refinement_openings(settings);
        if (openings.empty()) {
            prewarm.emplace(settings, server);
            return;
        }
        prewarm.emplace(
            settings, server,
            [openings = std::move(openings)](const llm::local_llm::LocalLlmEndpoint& endpoint) {
                return llm::read_prompt_openings(endpoint, openings);
            });
    }

    llm::local_llm::LocalLlmServer server;
    std::optional<llm::local_llm::LocalLlmPrewarm> prewarm;
};

// The runtime's server as the drive watcher and the model commands reach it; it keeps the
// runtime alive.
inline std::shared_ptr<models::LocalLlmServer> local_llm_server(
    const std::shared_ptr<LocalLlmRuntime>& runtime) {
    return {runtime, &runtime->server};
}

}  // namespace wim_dax::app
