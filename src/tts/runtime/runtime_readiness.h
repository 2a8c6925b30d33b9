#pragma once

// Getting the local speech runtime ready before a provider it hosts is used.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings_types.h"
#include "stt/sidecar.h"

namespace wim_dax::tts {

// The supervisor makes sure its own runtime answers (nothing without one).
std::expected<void, std::string> ensure_speech_runtime_running(stt::SidecarManager* sidecar);

// Providers the runtime does not host pass at once; the others need an answering runtime or a
// checkout, else an installation.
std::expected<void, std::string> check_speech_runtime_available(
    const settings::AppSettings& settings, std::string_view provider_id);

// The runtime ready and asked to prepare the provider and model; MLX providers need the
// supervisor's MLX environment and send nothing.
std::expected<void, std::string> prepare_speech_runtime_provider(
    const settings::AppSettings& settings, stt::SidecarManager* sidecar,
    std::string_view provider_id, const std::optional<std::string>& model_id);

}  // namespace wim_dax::tts
