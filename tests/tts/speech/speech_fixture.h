#pragma once

// What the speech output tests run against: a temporary home with a real settings store, a
// stand-in espeak-ng on PATH that records its arguments and writes a WAV file, and a player
// that records what it was given and plays for a set time unless stopped.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/settings_service.h"
#include "settings/settings_types.h"
#include "support/temp_home.h"
#include "tts/speech/speech_app.h"
#include "tts/speech/tts_manager.h"

namespace wim_dax::test {

struct PlayedFile {
    std::filesystem::path path;
    std::uintmax_t bytes = 0;
    std::optional<std::string> output_device;
    float volume = 0.0f;
    bool stopped = false;
    std::chrono::steady_clock::time_point ended;
};

class RecordingSpeechApp final : public tts::SpeechApp {
public:
    explicit RecordingSpeechApp(settings::SettingsService& settings) : settings_(settings) {}

    settings::AppSettings get_settings() override;
    bool is_recording() override { return recording.load(); }
    std::shared_ptr<stt::SidecarManager> sidecar_manager() override { return sidecar; }
    std::expected<void, std::string> play_audio_file(
        const std::filesystem::path& path, const std::optional<std::string>& output_device,
        const std::atomic<bool>& stop, float volume) override;

    std::vector<PlayedFile> played() const;
    // Waits until `count` files have started playing.
    bool wait_for_plays(std::size_t count, std::chrono::milliseconds limit) const;

    std::atomic<bool> recording{false};
    std::chrono::milliseconds play_time{100};
    // Called while a file plays, before the player waits.
    std::function<void()> while_playing;
    // Called on the thread that reads the settings: a request's worker.
    std::function<void()> on_settings;
    std::shared_ptr<stt::SidecarManager> sidecar;  // none unless a test sets one

private:
    settings::SettingsService& settings_;
    mutable std::mutex mutex_;
    std::vector<PlayedFile> played_;
    std::size_t started_ = 0;
};

// A supervisor of the speech servers that records which one it was asked to make ready.
class RecordingSidecar final : public stt::SidecarManager {
public:
    explicit RecordingSidecar(std::vector<std::string>& steps) : steps_(steps) {}
    stt::SpeechBackend speech_backend() const override { return stt::SpeechBackend::MlxAudio; }
    std::expected<void, std::string> free_sidecar_port(std::uint16_t) override { return {}; }
    std::expected<void, std::string> ensure_mlx_audio_running() override {
        steps_.push_back("configured back end");
        return {};
    }
    std::expected<void, std::string> ensure_speech_runtime_running() override {
        steps_.push_back("speech runtime");
        return failure ? std::expected<void, std::string>(std::unexpected(*failure))
                       : std::expected<void, std::string>{};
    }
    std::expected<void, std::string> start_mlx_audio() override { return {}; }
    std::expected<void, std::string> start_speech_runtime() override { return {}; }
    std::optional<std::string> failure;  // of the speech runtime's start

private:
    std::vector<std::string>& steps_;
};

// One invocation of the stand-in.
using EspeakCall = std::vector<std::string>;

class SpeechHarness {
public:
    // `change` edits the default settings written to `settings_store.json`.
    explicit SpeechHarness(const std::function<void(nlohmann::json&)>& change = {});

    std::shared_ptr<tts::TtsManager> manager(tts::SpeechEngineTable engines);
    std::shared_ptr<tts::TtsManager> manager();

    // Every run of the stand-in so far, arguments after the program name.
    std::vector<EspeakCall> espeak_calls() const;
    // How the stand-in behaves: "wav" (default), "half" (half a file, a line on standard
    // error, exit 1), "silent-fail" (exit 3, nothing said), "no-file" (exit 0, no file).
    void set_espeak_mode(std::string_view mode);
    void set_espeak_delay(std::string_view seconds);
    std::filesystem::path cache_dir() const;
    std::vector<std::filesystem::path> cache_files() const;
    std::filesystem::path settings_file() const;

    TempHome home;
    std::shared_ptr<settings::SettingsService> settings;
    std::shared_ptr<RecordingSpeechApp> app;
};

// Runs `speak` on a thread of its own and hands its result back later.
class SpeakInBackground {
public:
    SpeakInBackground(std::shared_ptr<tts::TtsManager> manager, tts::SpeakRequest request,
                      std::string thread_name = "tts-command-speak");
    ~SpeakInBackground();
    std::expected<void, std::string> result();

private:
    std::thread thread_;
    std::expected<void, std::string> result_;
};

}  // namespace wim_dax::test
