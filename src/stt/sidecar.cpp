/*
 * Restarts the configured speech server with the mutex held throughout; when its port cannot be
 * freed, that error returns and nothing is started.
 */
#include "stt/sidecar.h"

namespace wim_dax::stt {

std::expected<void, std::string> restart_recognition_sidecar(SidecarManager& sidecar) {
    std::lock_guard lock(sidecar.mutex());
    const bool mlx_audio = sidecar.speech_backend() == SpeechBackend::MlxAudio;
    if (auto freed = sidecar.free_sidecar_port(sidecar.backend_port()); !freed) {
        return freed;
    }
    return mlx_audio ? sidecar.start_mlx_audio() : sidecar.start_speech_runtime();
}

}  // namespace wim_dax::stt
