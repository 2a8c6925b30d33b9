#pragma once

// What the Reader audio tests run against: a temporary home with a real settings store, a
// player that plays for a set time unless stopped, and a renderer that hands out copies of
// real WAV files (espeak-ng speech made other rates and layouts by sox) as its chunks.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/settings_service.h"
#include "settings/settings_types.h"
#include "support/temp_home.h"
#include "tts/reader_audio/reader_audio_services.h"
#include "tts/speech/speech_app.h"

namespace wim_dax::test {

struct ReaderPlay {
    std::filesystem::path path;
    std::optional<std::string> output_device;
    float volume = 0.0f;
    bool stopped = false;
};

class ReaderSpeechApp final : public tts::SpeechApp {
public:
    explicit ReaderSpeechApp(settings::SettingsService& settings) : settings_(settings) {}

    settings::AppSettings get_settings() override;
    bool is_recording() override;
    std::expected<void, std::string> play_audio_file(
        const std::filesystem::path& path, const std::optional<std::string>& output_device,
        const std::atomic<bool>& stop, float volume) override;

    std::vector<ReaderPlay> plays() const;
    std::size_t started() const;
    // Waits until `count` files have begun to play.
    bool wait_for_starts(std::size_t count,
                         std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

    std::atomic<bool> recording{false};
    std::chrono::milliseconds play_time{50};
    std::optional<std::string> play_error;
    // Runs when the recording flag is read, after the unit was ensured.
    std::function<void()> on_recording_check;

private:
    settings::SettingsService& settings_;
    mutable std::mutex mutex_;
    std::vector<ReaderPlay> plays_;
    std::size_t started_ = 0;
};

struct RecordedRender {
    tts::SpeakRequest request;
    std::string thread_name;
};

class FakeChunkRenderer final : public tts::reader_audio::ReaderChunkRenderer {
public:
    explicit FakeChunkRenderer(std::filesystem::path chunk_dir)
        : chunk_dir_(std::move(chunk_dir)) {}

    std::expected<std::vector<std::filesystem::path>, std::string> render_chunks(
        const tts::SpeakRequest& request, const tts::StopFlag& stop) override;

    std::vector<RecordedRender> renders() const;
    std::size_t count() const;
    // Every chunk file handed out so far.
    std::vector<std::filesystem::path> handed_out() const;

    // The sources of the call with that index (from 0); each render copies them afresh.
    std::function<std::vector<std::filesystem::path>(std::size_t call)> sources;
    // Texts that fail with "render failed for {text}".
    std::vector<std::string> failing_texts;
    // Runs inside each render, before its files are made.
    std::function<void(std::size_t call)> during_render;

private:
    std::filesystem::path chunk_dir_;
    mutable std::mutex mutex_;
    std::vector<RecordedRender> renders_;
    std::vector<std::filesystem::path> handed_out_;
};

class ReaderAudioHarness {
public:
    // `change` edits the default settings written to `settings_store.json`.
    explicit ReaderAudioHarness(const std::function<void(nlohmann::json&)>& change = {});

    // Every render hands out copies of `files`.
    void render_files(std::vector<std::filesystem::path> files);
    std::filesystem::path audio_cache_dir(const std::string& document_id) const;
    // WIM_DAX_READER_PYTHON names a stand-in that records each `-m pip` call in `pip.log` and
    // runs everything else with the system's python3.
    void use_stand_in_python();
    std::vector<std::string> pip_calls() const;
    // WIM_DAX_READER_ALIGN names a Python script with this body; it is run as
    // `script --manifest <file>`, and each run appends one line to `aligner.log`.
    void use_aligner(std::string_view body);
    std::size_t aligner_runs() const;
    // The process's temporary folder (TMPDIR), inside the home.
    std::filesystem::path temp_dir() const { return home.root() / "tmp"; }
    std::filesystem::path data_dir() const;

    TempHome home;
    std::shared_ptr<settings::SettingsService> settings;
    std::shared_ptr<ReaderSpeechApp> app;
    std::shared_ptr<FakeChunkRenderer> renderer;
    tts::reader_audio::ReaderAudioServices services;
};

// A mono 16-bit WAV of `samples` at `rate`, written with the project's own writer.
void write_pcm16_wav(const std::filesystem::path& path, const std::vector<std::int16_t>& samples,
                     std::uint32_t rate = 24'000);

// The 16-bit samples of a mono WAV file.
std::vector<std::int16_t> read_pcm16_samples(const std::filesystem::path& path);

// `sox -n` with a tone of `hertz` for `seconds` at `rate` and `channels`, cached per options.
std::filesystem::path tone_file(double hertz, double seconds, int rate = 24'000, int channels = 1);

// Files in `folder` whose names end in `suffix`.
std::vector<std::filesystem::path> files_ending(const std::filesystem::path& folder,
                                                std::string_view suffix);

// `piece` `times` times over.
std::string repeat_text(std::string_view piece, std::size_t times);

// What `soxi -<flag>` prints for the file, trimmed.
std::string soxi(const std::filesystem::path& file, std::string_view flag);

}  // namespace wim_dax::test
