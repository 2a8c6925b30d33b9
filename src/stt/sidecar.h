#pragma once

// What the manager needs of the local recognition servers: the supervisor of the speech
// servers (for a restart), the engines that run in a server, and the builder of those engines.

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "models/model_info.h"

namespace wim_dax::stt {

enum class SpeechBackend { MlxAudio, SpeechRuntime };

inline constexpr std::uint16_t kMlxAudioPort = 8018;
inline constexpr std::uint16_t kSpeechRuntimePort = 8008;

// The supervisor of the local speech servers.
class SidecarManager {
public:
    virtual ~SidecarManager() = default;

    std::mutex& mutex() { return mutex_; }
    virtual SpeechBackend speech_backend() const = 0;
    // The port the configured back end listens on.
    virtual std::uint16_t backend_port() const {
        return speech_backend() == SpeechBackend::MlxAudio ? kMlxAudioPort : kSpeechRuntimePort;
    }
    // Stops the program's own orphaned servers on the port; a foreign owner is an error.
    virtual std::expected<void, std::string> free_sidecar_port(std::uint16_t port) = 0;
    // Under the mutex: starts or restarts the mlx-audio server when it is not running.
    virtual std::expected<void, std::string> ensure_mlx_audio_running() = 0;
    // Start the server and wait for its health.
    virtual std::expected<void, std::string> start_mlx_audio() = 0;
    virtual std::expected<void, std::string> start_speech_runtime() = 0;
    // The local speech runtime answering, whatever the configured back end.
    virtual std::expected<void, std::string> ensure_speech_runtime_running() {
        std::lock_guard lock(mutex());
        return start_speech_runtime();
    }
    // Under the mutex: the process id of the server child it holds, if any.
    virtual std::optional<std::uint32_t> held_child_pid() const { return std::nullopt; }

private:
    std::mutex mutex_;
};

// Under the supervisor's mutex: frees the port of the backend in use and starts it again.
std::expected<void, std::string> restart_recognition_sidecar(SidecarManager& sidecar);

// The engine of a model that runs in a local server. Dropping it releases what it holds.
class SidecarEngine {
public:
    virtual ~SidecarEngine() = default;
    // The transcript, or the server path's own message.
    virtual std::expected<std::string, std::string> transcribe(std::span<const float> samples) = 0;
    // Releases the model on its server now; engines without one have nothing to release.
    virtual std::expected<void, std::string> release_model() { return {}; }
};

struct SidecarBuildError {
    std::string message;
    // The failure is also announced as "loading_failed".
    bool report = false;
};

class SidecarEngineBuilder {
public:
    virtual ~SidecarEngineBuilder() = default;
    // `model.engine_type` is MlxAudioStt, GemmaAudioStt or HiggsAudioStt.
    virtual std::expected<std::unique_ptr<SidecarEngine>, SidecarBuildError> build(
        SidecarManager& sidecar, std::string_view model_id, const models::ModelInfo& model) = 0;
};

}  // namespace wim_dax::stt
