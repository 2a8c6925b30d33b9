#pragma once

// What the external-storage refresh needs of the built-in local language-model server.

namespace wim_dax::models {

class LocalLlmServer {
public:
    virtual ~LocalLlmServer() = default;

    // The external model drive is gone: stops the server when its model lay on one, with an
    // info line; true when it stopped it.
    virtual bool stop_if_model_on_external_drive() = 0;
};

}  // namespace wim_dax::models
