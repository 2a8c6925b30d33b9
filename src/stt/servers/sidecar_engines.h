#pragma once

// The engines of the models that run in a local recognition server (mlx-audio, Gemma audio,
// Higgs audio) and the builder that prepares their server and makes it load the model.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/secrets/secret_store.h"
#include "stt/model_lookup.h"
#include "stt/servers/audio_server.h"
#include "stt/sidecar.h"

namespace wim_dax::stt::servers {

struct ServerEndpoints {
    std::string mlx_audio_url = "http://127.0.0.1:8018";
    std::uint16_t gemma_port = 8028;
    std::uint16_t higgs_port = 8038;
};

// The defaults, with WIM_DAX_MLX_AUDIO_URL, WIM_DAX_GEMMA_STT_PORT and WIM_DAX_HIGGS_STT_PORT
// in their place when set.
ServerEndpoints server_endpoints_from_environment();

using InterpreterSource =
    std::function<std::expected<std::filesystem::path, std::string>(SidecarManager&)>;

struct SidecarEngineOptions {
    std::shared_ptr<ModelLookup> models;  // required
    // Looked up at each transcription, for the restart after a dead server.
    std::function<SidecarManager*()> sidecar_manager;
    // For the Hugging Face token; none: only the environment and the token file count.
    secrets::SecretStore* secrets = nullptr;
    ServerEndpoints endpoints = server_endpoints_from_environment();
    // Default: the Gemma audio environment.
    InterpreterSource gemma_python;
    // The speech-analysis environment, which the application gives; none: Higgs cannot run.
    InterpreterSource higgs_python;
    AudioServerContext server = default_audio_server_context();
};

std::shared_ptr<SidecarEngineBuilder> sidecar_engine_builder(SidecarEngineOptions options);

}  // namespace wim_dax::stt::servers
