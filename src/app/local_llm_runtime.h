#pragma once

#include "llm/local_llm/local_llm_prewarm.h"
#include "llm/local_llm/local_llm_server.h"
#include "settings/app_settings.h"

namespace wim_dax::app {

// The local model server with its start-up load. The server is shut down first, so a load
// under way ends at once, then the load's thread is joined.
struct LocalLlmRuntime {
    explicit LocalLlmRuntime(const settings::AppSettings& settings) : prewarm(settings, server) {}
    ~LocalLlmRuntime() { server.shutdown(); }

    llm::local_llm::LocalLlmServer server;
    llm::local_llm::LocalLlmPrewarm prewarm;
};

}  // namespace wim_dax::app
