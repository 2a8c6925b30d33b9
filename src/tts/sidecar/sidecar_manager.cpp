#include "tts/sidecar/sidecar_manager.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <mutex>

#include <fmt/core.h>

#include "platform/posix/unique_fd.h"

namespace wim_dax::tts::sidecar {
namespace {

constexpr int kReadyRounds = 600;
constexpr auto kReadyPause = std::chrono::milliseconds(500);

bool port_accepts(std::uint16_t port) {
    posix::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return socket &&
           ::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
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
    return mlx_audio_ && port_accepts(stt::kMlxAudioPort);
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
        if (port_accepts(stt::kMlxAudioPort)) {
            return {};
        }
        auto ended = mlx_audio_->process.try_wait();
        if (!ended || *ended) {
            const std::string status = ended ? (*ended)->text() : ended.error();
            const std::string tail = process::stderr_tail(mlx_audio_->stderr_tail, 1000);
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
