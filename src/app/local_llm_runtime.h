#pragma once

#include <optional>

#include "llm/local_llm/local_llm_prewarm.h"
#include "llm/local_llm/local_llm_server.h"
#include "models/local_llm_server.h"
#include "settings/app_settings.h"

namespace wim_dax::app {

// The local model server, made early for the external-drive watcher, and its start-up load,
// begun later in the sequence. The server is shut down first, so a load under way ends at once,
// then the load's thread is joined.
struct LocalLlmRuntime final : models::LocalLlmServer {
    ~LocalLlmRuntime() override { server.shutdown(); }

    bool stop_if_model_on_external_drive() override {
        return server.stop_if_model_on_external_drive();
    }

    void start_prewarm(const settings::AppSettings& settings) { prewarm.emplace(settings, server); }

    llm::local_llm::LocalLlmServer server;
    std::optional<llm::local_llm::LocalLlmPrewarm> prewarm;
};

}  // namespace wim_dax::app
