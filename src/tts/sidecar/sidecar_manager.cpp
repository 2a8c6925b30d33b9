#include "tts/sidecar/sidecar_manager.h"

#include <mutex>

#include <fmt/core.h>

#include "llm/local_llm/port_owner.h"

namespace wim_dax::tts::sidecar {
namespace {

constexpr int kReadyRounds = 600;
constexpr auto kReadyPause = std::chrono::milliseconds(500);

// Only a listener that is our child's own socket counts: another program on the port would
// otherwise receive the audio.
bool child_listens(const ServerChild& child) {
    return llm::local_llm::port_listener_belongs_to(child.process.pid(), stt::kMlxAudioPort);
}

}  // namespace

stt::SpeechBackend speech_backend_for(const std::optional<std::string>& speech_backend_override) {
    return speech_backend_override == "legacy" ? stt::SpeechBackend::SpeechRuntime
                                               : stt::SpeechBackend::MlxAudio;
}

LocalSidecarManager::LocalSidecarManager(stt::SpeechBackend backend, Sleeper sleep)
    : backend_(backend), sleep_(std::move(sleep)) {}

std::expected<void, std::string> LocalSidecarManager::free_sidecar_port(std::uint16_t port) {
    return clear_sidecar_port(port, port == stt::kMlxAudioPort ? "mlx-audio" : "speech runtime",
                              sleep_);
}

bool LocalSidecarManager::mlx_audio_running() {
    if (mlx_audio_) {
        auto ended = mlx_audio_->process.try_wait();
        if (!ended || *ended) {
            mlx_audio_.reset();
        }
    }
    return mlx_audio_ && child_listens(*mlx_audio_);
}

std::expected<void, std::string> LocalSidecarManager::ensure_mlx_audio_running() {
    std::lock_guard lock(mutex());
    if (mlx_audio_running()) {
        return {};
    }
    return start_mlx_audio();
}

std::expected<void, std::string> LocalSidecarManager::start_mlx_audio() {
    const auto python = find_mlx_audio_python();
    if (!python) {
        return std::unexpected(
            std::string("The mlx-audio server needs Python 3.11 (or WIM_DAX_MLX_AUDIO_PYTHON)."));
    }
    auto child = spawn_server_child(*python,
                                    {"-m", "mlx_audio.server", "--host", "127.0.0.1", "--port",
                                     std::to_string(stt::kMlxAudioPort)},
                                    {{"PYTHONUNBUFFERED", "1"}}, "mlx-audio");
    if (!child) {
        return std::unexpected(
            fmt::format("Failed to start the mlx-audio server: {}", child.error()));
    }
    mlx_audio_ = std::move(*child);
    for (int round = 0; round < kReadyRounds; ++round) {
        const bool listening = llm::local_llm::port_has_listener(stt::kMlxAudioPort);
        if (child_listens(*mlx_audio_)) {
            return {};
        }
        if (listening) {
            mlx_audio_.reset();
            return std::unexpected(fmt::format(
                "Port {} of the mlx-audio server is held by another program, so it is not used.",
                stt::kMlxAudioPort));
        }
        auto ended = mlx_audio_->process.try_wait();
        if (!ended || *ended) {
            const std::string status = ended ? (*ended)->text() : ended.error();
            const std::string tail = process::stderr_tail_after_exit(mlx_audio_->stderr_tail, 1000);
            mlx_audio_.reset();
            return std::unexpected(
                fmt::format("The mlx-audio server exited with {}. Stderr: {}", status, tail));
        }
        sleep_(kReadyPause);
    }
    mlx_audio_.reset();
    return std::unexpected(std::string("The mlx-audio server did not become ready in time."));
}

std::expected<void, std::string> LocalSidecarManager::start_speech_runtime() {
    return std::unexpected(std::string("The local speech runtime is not available in this build."));
}

}  // namespace wim_dax::tts::sidecar
