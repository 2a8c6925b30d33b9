/*
 * Brings a provider to the point where it can be used. MLX providers are handed to the supervisor,
 * while the others go through an availability check, a start and a prepare request, in that order.
 * The first failure ends the sequence and is returned unchanged.
 */
#include "tts/runtime/runtime_readiness.h"

#include <mutex>

#include "settings/settings_types.h"
#include "tts/packs/speech_runtime_install.h"
#include "tts/runtime/runtime_protocol.h"
#include "tts/runtime_location.h"
#include "tts/speech_model_tables.h"
#include "tts/speech_resolution.h"

namespace wim_dax::tts {

std::expected<void, std::string> ensure_speech_runtime_running(stt::SidecarManager* sidecar) {
    if (sidecar == nullptr) {
        return {};
    }
    return sidecar->ensure_speech_runtime_running();
}

std::expected<void, std::string> check_speech_runtime_available(
    const settings::AppSettings& settings, std::string_view provider_id) {
    if (!is_runtime_hosted_provider(provider_id)) {
        return {};
    }
    // Either one is enough. An answering runtime skips the search on disk, and the installation is
    // reached only when both fail.
    if (probe_speech_runtime_ready() || find_speech_runtime_checkout(settings)) {
        return {};
    }
    if (auto installed = ensure_speech_runtime_installed(nullptr); !installed) {
        return std::unexpected(std::move(installed.error()));
    }
    return {};
}

std::expected<void, std::string> prepare_speech_runtime_provider(
    const settings::AppSettings& settings, stt::SidecarManager* sidecar,
    std::string_view provider_id, const std::optional<std::string>& model_id) {
    if (is_mlx_tts_provider(provider_id)) {
        // A missing supervisor is an error here, whereas ensure_speech_runtime_running accepts it
        // as nothing to do.
        if (sidecar == nullptr) {
            return std::unexpected(std::string("MLX speech runtime manager is not available."));
        }
        return sidecar->ensure_mlx_audio_running();
    }
    if (auto available = check_speech_runtime_available(settings, provider_id); !available) {
        return available;
    }
    if (auto running = ensure_speech_runtime_running(sidecar); !running) {
        return running;
    }
    // Comes last because the runtime has to be up to answer it.
    return prepare_runtime_provider_request(provider_id, model_id);
}

}  // namespace wim_dax::tts
