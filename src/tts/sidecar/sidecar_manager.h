#pragma once

// The supervisor of the local speech servers, in its least form: it starts the mlx-audio server
// when it is not running, clears a port of our own stale servers, and knows which back end the
// settings chose.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "stt/sidecar.h"
#include "tts/sidecar/server_child.h"
#include "tts/sidecar/sidecar_processes.h"

namespace wim_dax::tts::sidecar {

// The local speech runtime unless the setting names the mlx-audio server: "legacy" chooses the
// runtime.
stt::SpeechBackend speech_backend_for(const std::optional<std::string>& speech_backend_override);

class LocalSidecarManager final : public stt::SidecarManager {
public:
    LocalSidecarManager(stt::SpeechBackend backend, Sleeper sleep);

    stt::SpeechBackend speech_backend() const override { return backend_; }
    std::expected<void, std::string> free_sidecar_port(std::uint16_t port) override;
    std::expected<void, std::string> ensure_mlx_audio_running() override;
    std::expected<void, std::string> start_mlx_audio() override;
    std::expected<void, std::string> start_speech_runtime() override;
    std::optional<std::uint32_t> held_child_pid() const override {
        if (!mlx_audio_) {
            return std::nullopt;
        }
        return static_cast<std::uint32_t>(mlx_audio_->process.pid());
    }

private:
    bool mlx_audio_running();

    stt::SpeechBackend backend_;
    Sleeper sleep_;
    std::optional<ServerChild> mlx_audio_;
};

}  // namespace wim_dax::tts::sidecar
