#pragma once

// A supervisor of the speech servers that records what it was asked to do.

#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "stt/sidecar.h"

namespace wim_dax::tts::commands {

// Records each call and whether the supervisor's lock was held meanwhile (looked at from
// another thread, which is the only place a held std::mutex can be tried).
class RecordingSidecar final : public stt::SidecarManager {
public:
    stt::SpeechBackend speech_backend() const override { return stt::SpeechBackend::SpeechRuntime; }
    std::expected<void, std::string> free_sidecar_port(std::uint16_t) override {
        record("free");
        return {};
    }
    std::expected<void, std::string> ensure_mlx_audio_running() override { return {}; }
    std::expected<void, std::string> ensure_speech_runtime_running() override {
        record("ensure");
        return ensure_answer;
    }
    std::expected<void, std::string> start_mlx_audio() override { return {}; }
    std::expected<void, std::string> start_speech_runtime() override {
        record("start");
        return {};
    }
    std::vector<std::string> calls() {
        std::lock_guard lock(calls_mutex_);
        return calls_;
    }
    std::expected<void, std::string> ensure_answer;

private:
    void record(std::string what) {
        const bool locked = std::async(std::launch::async, [this] {
                                if (mutex().try_lock()) {
                                    mutex().unlock();
                                    return false;
                                }
                                return true;
                            }).get();
        std::lock_guard lock(calls_mutex_);
        calls_.push_back(what + (locked ? " locked" : ""));
    }
    std::mutex calls_mutex_;
    std::vector<std::string> calls_;
};

}  // namespace wim_dax::tts::commands
