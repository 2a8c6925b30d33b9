#pragma once

// What the external-storage refresh needs of the built-in local language-model server.

#include <filesystem>
#include <functional>

namespace wim_dax::models {

class LocalLlmServer {
public:
    virtual ~LocalLlmServer() = default;

    // Under the server's own lock: stops the server when it runs a model for which `runs_from`
    // holds; true when it stopped it.
    virtual bool stop_if_model(
        const std::function<bool(const std::filesystem::path&)>& runs_from) = 0;
};

// Stops the server (none: nothing runs) when its model lies on a drive, with an info line.
void stop_local_llm_server_on_external_drive(LocalLlmServer* server);

}  // namespace wim_dax::models
