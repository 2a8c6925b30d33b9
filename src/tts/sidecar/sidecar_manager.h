#pragma once

// The supervisor of the local speech servers: it holds the one server child it started, frees a
// server's port of our own orphans, starts a server and waits for its health, and stops its
// child at shutdown.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bridge/event_sink.h"
#include "settings/settings_copy.h"
#include "settings/settings_types.h"
#include "stt/servers/server_child.h"
#include "stt/servers/sidecar_processes.h"
#include "stt/sidecar.h"

namespace wim_dax::tts::sidecar {

// Why the setting cannot be followed on this computer: "mlx_audio" (trimmed, any case) names
// the mlx-audio server, whose MLX runs only on a Mac's M-series processor, so its environment is
// never installed here. None for any other value.
std::optional<std::string> speech_backend_refusal(
    const std::optional<std::string>& speech_backend_override);

// The local speech runtime, whatever the setting: "legacy" or nothing quietly, "mlx_audio" with
// the refusal above as a warning, an unknown word with a warning of its own.
stt::SpeechBackend speech_backend_for(const std::optional<std::string>& speech_backend_override);

// "LegacyPythonRuntime" or "MlxAudio".
std::string_view backend_name(stt::SpeechBackend backend);

using SettingsSource = std::function<settings::AppSettings()>;

// Reads `settings` as it is at each call; `settings` outlives every manager given the source.
SettingsSource reading(const settings::SettingsCopy& settings);

class LocalSidecarManager final : public stt::SidecarManager {
public:
    // Without a settings source the defaults are read. `events` hears how a build of the
    // mlx-audio environment goes; none: nobody does.
    LocalSidecarManager(stt::SpeechBackend backend, stt::servers::Sleeper sleep,
                        SettingsSource settings = {},
                        std::shared_ptr<platform::EventSink> events = nullptr);
    ~LocalSidecarManager() override;
    LocalSidecarManager(const LocalSidecarManager&) = delete;
    LocalSidecarManager& operator=(const LocalSidecarManager&) = delete;

    stt::SpeechBackend speech_backend() const override { return backend_; }
    std::uint16_t backend_port() const override;
    // Kills and reaps the child in the slot, if any.
    void stop();
    std::expected<void, std::string> free_sidecar_port(std::uint16_t port) override;
    // Under the start lock: `ensure_backend_ready`.
    std::expected<void, std::string> ensure_mlx_audio_running() override;
    // For callers that hold the start lock already.
    std::expected<void, std::string> ensure_backend_ready();
    std::expected<void, std::string> ensure_speech_runtime_running() override;
    // True when the back end answers or was started; false when it is down and not installed.
    // The first probe runs without the start lock.
    std::expected<bool, std::string> try_ensure_backend();
    // mlx-audio: its environment or a Python 3.11 to build it from is found; the speech
    // runtime: its checkout is.
    bool backend_installed() const;
    std::expected<void, std::string> start_mlx_audio() override;
    std::expected<void, std::string> start_speech_runtime() override;
    std::optional<std::uint32_t> held_child_pid() const override;

private:
    struct ServerStart {
        std::string_view label;
        std::string_view drain;
        bool (*probe)();
        std::uint16_t port;
        int attempts;
        int seconds;
        std::filesystem::path program;
        std::vector<std::string> arguments;
        std::filesystem::path working_dir;
        std::vector<std::pair<std::string, std::string>> environment;
    };

    settings::AppSettings settings() const;
    // The probe answered and the port's listener is the child in the slot: a healthy answer
    // from any other program is never trusted with speech.
    bool own_server_healthy(bool (*probe)(), std::uint16_t port) const;
    std::expected<void, std::string> free_port_when_taken(std::uint16_t port);
    std::expected<void, std::string> start_and_wait(ServerStart start);

    stt::SpeechBackend backend_;
    stt::servers::Sleeper sleep_;
    SettingsSource settings_;
    std::shared_ptr<platform::EventSink> events_;
    mutable std::mutex slot_mutex_;
    std::optional<stt::servers::ServerChild> child_;
    stt::SpeechBackend child_backend_ = stt::SpeechBackend::SpeechRuntime;
};

}  // namespace wim_dax::tts::sidecar
