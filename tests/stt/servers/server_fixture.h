/*
 * Lets tests drive the real server engine builder without a real supervisor. ServerHarness points
 * the builder's options at a FakeSidecar, local ports and a plain Python, and manager() turns them
 * into a TranscriptionManager on its first call. Changes to the options therefore belong before
 * that call. Requests to the supervisor then end up in the fake's counters and lists, where a test
 * reads them, and its scripted results steer what the engines see. The callbacks point back into
 * the harness, so it must stay in place while the manager lives.
 */
#pragma once

// What the recognition-server tests share: free loopback ports, a scripted supervisor, and a
// transcription manager whose server engines come from the real builder.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/storage/storage_paths.h"
#include "stt/manager_harness.h"
#include "stt/servers/sidecar_engines.h"

namespace wim_dax::stt::servers::testing {

using namespace std::chrono_literals;
using stt::testing::ManagerHarness;

inline constexpr const char* kPython = "/usr/bin/python3";

// A port nothing listens on (the kernel hands out a fresh one).
inline std::uint16_t free_port() {
    // The address leaves the port at zero, which makes the kernel choose one at bind; getsockname
    // then reads the choice back. The socket is closed before returning, so the number is not
    // reserved and should be used soon.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // The kernel reports the port in network byte order: the bytes 0x1F 0x90 become 8080.
    return ntohs(address.sin_port);
}

// Records what is asked of it; a start runs `on_start` (which may bring up a server).
class FakeSidecar : public SidecarManager {
public:
    SpeechBackend speech_backend() const override { return backend; }
    // Notes the port and reports success without touching any process.
    std::expected<void, std::string> free_sidecar_port(std::uint16_t port) override {
        freed.push_back(port);
        return {};
    }
    std::expected<void, std::string> ensure_mlx_audio_running() override {
        ++ensured;
        return ensure_result;
    }
    std::expected<void, std::string> start_mlx_audio() override {
        ++starts;
        // Calling an empty std::function would throw, so a test that sets no callback gets a
        // successful start.
        return on_start ? on_start() : std::expected<void, std::string>{};
    }
    std::expected<void, std::string> start_speech_runtime() override { return start_mlx_audio(); }

    SpeechBackend backend = SpeechBackend::MlxAudio;
    std::vector<std::uint16_t> freed;
    int ensured = 0;
    int starts = 0;
    // Default-constructed, this holds success; a test assigns an error to make the supervisor
    // refuse.
    std::expected<void, std::string> ensure_result;
    std::function<std::expected<void, std::string>()> on_start;
};

// A manager whose server families are built by the real builder against local ports.
struct ServerHarness {
    ServerHarness() {
        options.models = h.lookup;
        options.sidecar_manager = [this] { return &sidecar; };
        options.endpoints = {.mlx_audio_url = "http://127.0.0.1:1",
                             .gemma_port = free_port(),
                             .higgs_port = free_port()};
        options.gemma_python = [](SidecarManager&) { return std::filesystem::path(kPython); };
        options.higgs_python = options.gemma_python;
        // The sleep ignores the requested pause and waits 20 ms: retry loops finish quickly, yet a
        // server process still gets real time to come up between two tries.
        options.server = {
            .app_data_dir = [] { return core::app_data_dir(); },
            .shutting_down = [this] { return shutting_down.load(); },
            .sleep = [](std::chrono::milliseconds) { std::this_thread::sleep_for(20ms); }};
    }

    // Builds the manager once and returns the same one afterwards, so models and settings can be
    // arranged first.
    TranscriptionManager& manager() {
        if (!made) {
            auto manager_options = h.options();
            manager_options.sidecar_manager = [this] { return &sidecar; };
            manager_options.sidecar_builder = sidecar_engine_builder(options);
            made.emplace(*TranscriptionManager::create(manager_options));
        }
        return *made;
    }

    void add_model(const std::string& id, models::EngineType type, bool directory = true) {
        h.add_file_model(id, id, type, directory);
    }
    std::filesystem::path model_dir(const std::string& id) const {
        return h.lookup->models_dir() / id;
    }

    ManagerHarness h;
    FakeSidecar sidecar;
    std::atomic<bool> shutting_down{false};
    SidecarEngineOptions options;
    // Declared last and so destroyed first, while the sidecar, the shutdown flag and the options
    // its callbacks use still exist.
    std::optional<TranscriptionManager> made;
};

}  // namespace wim_dax::stt::servers::testing
