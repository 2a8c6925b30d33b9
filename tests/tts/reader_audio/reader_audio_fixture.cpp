/*
 * Stands in for the two ends of the Reader audio pipeline, so tests can steer and inspect it
 * without a speech engine or a sound device. The harness builds a temporary home, real settings,
 * and a real speech manager around the fake player, and hands the manager and the fake renderer to
 * the code under test as its services. Both fakes record their calls under a mutex, since they run
 * on other threads than the test's. Their public hooks and settings have no such lock, so set them
 * before the call that reads them. The free functions make and read the WAV files.
 */
#include "tts/reader_audio/reader_audio_fixture.h"

#include <fstream>
#include <stdexcept>
#include <thread>

#include <fmt/core.h>

#include "app/speech_settings_service.h"
#include "audio_toolkit/pcm16_wav_stream.h"
#include "audio_toolkit/wav_reader.h"
#include "core/storage/storage_paths.h"
#include "platform/random/random.h"
#include "platform/threads/thread.h"
#include "settings/app_settings.h"
#include "support/fixture_cache.h"
#include "support/process.h"

namespace wim_dax::test {
namespace {

namespace fs = std::filesystem;

}  // namespace

settings::AppSettings ReaderSpeechApp::get_settings() {
    return settings_.get_settings();
}

// The hook runs before the flag is loaded, so it may change the flag, or the files on disk, and
// the caller sees the result at once.
bool ReaderSpeechApp::is_recording() {
    if (on_recording_check) {
        on_recording_check();
    }
    return recording.load();
}

std::expected<void, std::string> ReaderSpeechApp::play_audio_file(
    const fs::path& path, const std::optional<std::string>& output_device,
    const std::atomic<bool>& stop, float volume) {
    {
        std::lock_guard lock(mutex_);
        // Counted before the error check, so a play that fails counts as started yet never appears
        // in `plays()`.
        ++started_;
    }
    if (play_error) {
        return std::unexpected(*play_error);
    }
    const auto until = std::chrono::steady_clock::now() + play_time;
    // Checks the stop flag every 2 ms, so a stop ends even a play of 60 seconds almost at once.
    // Being stopped is a success, not an error.
    while (!stop.load() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::lock_guard lock(mutex_);
    // Entries are added when a play ends, so `plays()` is in order of ending and leaves out a file
    // that is still sounding.
    plays_.push_back({path, output_device, volume, stop.load()});
    return {};
}

std::vector<ReaderPlay> ReaderSpeechApp::plays() const {
    std::lock_guard lock(mutex_);
    return plays_;
}

std::size_t ReaderSpeechApp::started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

// `count` is a total since the harness was made, not a number of new starts: after one earlier
// play, waiting for the next takes 2. On timeout it returns false, for the caller to assert on.
bool ReaderSpeechApp::wait_for_starts(std::size_t count, std::chrono::milliseconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (started() >= count) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

std::expected<std::vector<fs::path>, std::string> FakeChunkRenderer::render_chunks(
    const tts::SpeakRequest& request, const tts::StopFlag&) {
    std::size_t call = 0;
    {
        std::lock_guard lock(mutex_);
        // The index is taken under the same lock as the entry is added, so simultaneous renders
        // get different numbers. The lock is released before the hooks run, which lets a hook call
        // `renders()` or `count()` without a deadlock.
        call = renders_.size();
        renders_.push_back({request, threads::current_thread_name()});
    }
    if (during_render) {
        during_render(call);
    }
    // The whole text must match. A failing render is already in `renders_` by now, but makes no
    // files.
    for (const auto& text : failing_texts) {
        if (request.text == text) {
            return std::unexpected("render failed for " + text);
        }
    }
    std::vector<fs::path> files;
    fs::create_directories(chunk_dir_);
    // Without `sources` the render succeeds with an empty list.
    for (const auto& source : sources ? sources(call) : std::vector<fs::path>{}) {
        // A fresh name for each copy lets one source be handed out many times, and lets the
        // receiver delete its chunks without harming the source. The extension is kept.
        const auto chunk = chunk_dir_ / (random::uuid_v4() + source.extension().string());
        fs::copy_file(source, chunk);
        files.push_back(chunk);
    }
    std::lock_guard lock(mutex_);
    handed_out_.insert(handed_out_.end(), files.begin(), files.end());
    return files;
}

std::vector<RecordedRender> FakeChunkRenderer::renders() const {
    std::lock_guard lock(mutex_);
    return renders_;
}

std::size_t FakeChunkRenderer::count() const {
    std::lock_guard lock(mutex_);
    return renders_.size();
}

std::vector<fs::path> FakeChunkRenderer::handed_out() const {
    std::lock_guard lock(mutex_);
    return handed_out_;
}

// The order matters: the temporary folder exists before TMPDIR names it, and the settings exist
// before the player, which keeps only a reference to them. `home` is declared first in the class,
// so it is destroyed last.
ReaderAudioHarness::ReaderAudioHarness(const std::function<void(nlohmann::json&)>& change) {
    fs::create_directories(temp_dir());
    home.set_env("TMPDIR", temp_dir().string());
    settings = speech_settings_service(core::app_data_dir().value(), change);
    app = std::make_shared<ReaderSpeechApp>(*settings);
    renderer = std::make_shared<FakeChunkRenderer>(home.root() / "chunks");
    services.manager = std::make_shared<tts::TtsManager>(app);
    services.renderer = renderer;
}

void ReaderAudioHarness::use_stand_in_python() {
    const auto python = home.root() / "bin" / "python";
    fs::create_directories(python.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the script is complete
    // before it is made executable. For `-m pip install x` it logs `install x` and exits with 0,
    // installing nothing.
    std::ofstream(python) << "#!/bin/sh\n"
                             "if [ \"$1\" = -m ] && [ \"$2\" = pip ]; then\n"
                             "  shift 2; echo \"$*\" >> '"
                          << (home.root() / "pip.log").string()
                          << "'; exit 0\n"
                             "fi\n"
                             "exec /usr/bin/python3 \"$@\"\n";
    fs::permissions(python, fs::perms::owner_all);
    home.set_env("WIM_DAX_READER_PYTHON", python.string());
}

std::vector<std::string> ReaderAudioHarness::pip_calls() const {
    // If pip was never called there is no log, and the result is empty rather than an error.
    std::ifstream log(home.root() / "pip.log");
    std::vector<std::string> calls;
    for (std::string line; std::getline(log, line);) {
        calls.push_back(line);
    }
    return calls;
}

void ReaderAudioHarness::use_aligner(std::string_view body) {
    const auto script = home.root() / "aligner.py";
    // The log line is written before `body` runs, so a script that fails or exits early still
    // counts as a run. `body` can use the modules imported here.
    std::ofstream(script) << "import json, os, sys, time\n"
                             "with open('"
                          << (home.root() / "aligner.log").string()
                          << "', 'a') as log: log.write('run\\n')\n"
                          << body;
    home.set_env("WIM_DAX_READER_ALIGN", script.string());
}

std::size_t ReaderAudioHarness::aligner_runs() const {
    std::ifstream log(home.root() / "aligner.log");
    std::size_t runs = 0;
    for (std::string line; std::getline(log, line);) {
        ++runs;
    }
    return runs;
}

void ReaderAudioHarness::render_files(std::vector<fs::path> files) {
    // The list is moved into the function and copied out on every call, so it serves any number of
    // renders.
    renderer->sources = [files = std::move(files)](std::size_t) { return files; };
}

fs::path ReaderAudioHarness::audio_cache_dir(const std::string& document_id) const {
    return data_dir() / "reader" / "audio-cache" / document_id;
}

fs::path ReaderAudioHarness::data_dir() const {
    return core::app_data_dir().value();
}

void write_pcm16_wav(const fs::path& path, const std::vector<std::int16_t>& samples,
                     std::uint32_t rate) {
    auto writer =
        audio_toolkit::Pcm16WavStream::create(path, rate, audio_toolkit::WavCreate::Truncate);
    // Stops at the first step that fails. Throwing makes a broken fixture fail the test at once,
    // not later as a puzzling audio mismatch.
    if (!writer || !writer->append(samples) || !writer->finalize()) {
        throw std::runtime_error("could not write " + path.string());
    }
}

std::vector<std::int16_t> read_pcm16_samples(const fs::path& path) {
    auto reader = audio_toolkit::WavReader::open_file(path);
    if (!reader) {
        throw std::runtime_error(reader.error());
    }
    std::vector<std::int16_t> samples(reader->total_samples());
    const auto got = reader->read_int16(samples);
    // Cuts the buffer to what was really read; a failed read gives an empty vector, while a file
    // that cannot be opened throws.
    samples.resize(got.value_or(0));
    return samples;
}

fs::path tone_file(double hertz, double seconds, int rate, int channels) {
    // The key holds every parameter that shapes the tone, such as `440|0.1|24000|1`. A new
    // parameter must be added here too, or tones that differ would share one cached file.
    const auto key = fmt::format("{}|{}|{}|{}", hertz, seconds, rate, channels);
    return cached_fixture("reader-tone", key, "wav", [&](const fs::path& out) {
        const auto made =
            run_process({"sox", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels),
                         "-b", "16", "-t", "wav", out.string(), "synth", fmt::format("{}", seconds),
                         "sine", fmt::format("{}", hertz), "vol", "0.5"});
        if (made.exit_code != 0) {
            throw std::runtime_error("sox failed: " + made.output);
        }
    });
}

std::vector<fs::path> files_ending(const fs::path& folder, std::string_view suffix) {
    std::vector<fs::path> found;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty list instead of throwing.
    // An empty result therefore does not prove that the folder exists. The order of the files is
    // unspecified.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().filename().string().ends_with(suffix)) {
            found.push_back(entry.path());
        }
    }
    return found;
}

std::string repeat_text(std::string_view piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

std::string soxi(const fs::path& file, std::string_view flag) {
    auto result = run_process({"soxi", "-" + std::string(flag), file.string()});
    auto text = result.output;
    // Only line ends and spaces at the end are removed, so the result compares directly with a
    // plain value.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

}  // namespace wim_dax::test
