/*
 * Puts a shell script named espeak-ng first on PATH and a recording player behind the manager, so
 * a speak request runs end to end without a synthesizer or a sound device. Tests and script talk
 * through files in the temporary home: the mode and delay files steer a run, and the script
 * appends its arguments to a log that espeak_calls() parses. The rendered file then reaches the
 * player, which counts the start, waits for the play time or the stop flag, and records the file
 * at its end. Tests read the player's counts under its mutex while a request runs on another
 * thread.
 */
#include "tts/speech/speech_fixture.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/speech_settings_service.h"
#include "core/storage/storage_paths.h"
#include "settings/app_settings.h"

namespace wim_dax::test {
namespace {

namespace fs = std::filesystem;

// Each argument ends with \x1f and each run with \x1e, so texts with spaces or line breaks come
// back whole. The loop keeps the value of -w and the argument after --: "-v German -w o.wav --
// Hi." gives out=o.wav and text=Hi. A missing mode or delay file reads as empty, which means a
// plain copy of the WAV at once. A --voices run exits before the logging and never shows up in the
// log.
constexpr std::string_view kStandIn = R"sh(#!/bin/bash
if [ "$1" = "--voices" ]; then cat "$WIM_TEST_ESPEAK_VOICES"; exit 0; fi
# Mode and delay are read before the call is logged: a test that sees the call knows both are set.
mode="$(cat "$WIM_TEST_ESPEAK_MODE" 2>/dev/null)"
delay="$(cat "$WIM_TEST_ESPEAK_DELAY" 2>/dev/null)"
{ for a in "$@"; do printf '%s\x1f' "$a"; done; printf '\x1e'; } >> "$WIM_TEST_ESPEAK_LOG"
out=""; text=""
while [ $# -gt 0 ]; do
  case "$1" in -w) out="$2"; shift 2;; --) text="$2"; break;; *) shift;; esac
done
[ -n "$delay" ] && sleep "$delay"
case "$text" in *FAIL*) echo "render failed at FAIL" >&2; exit 1;; esac
case "$mode" in
  half) head -c 30 "$WIM_TEST_ESPEAK_WAV" > "$out"; echo "synthesis broke" >&2; exit 1;;
  silent-fail) exit 3;;
  no-file) exit 0;;
esac
cp "$WIM_TEST_ESPEAK_WAV" "$out"
)sh";

// Printed for --voices. The names carry underscores, as in English_(America), while the preset
// test passes the same voice with a space.
constexpr std::string_view kVoices =
    "Pty Language       Age/Gender VoiceName          File                 Other Languages\n"
    " 5  de              --/M      German             gmw/de               \n"
    " 2  en-us           --/M      English_(America)  gmw/en-US            (en 3)\n";

// 0.05 s of silence: 16-bit mono at 22,050 Hz.
void write_silent_wav(const fs::path& path) {
    // 1102 / 22,050 is just under 0.05 s, and two bytes per sample make 2204 bytes of data.
    const std::uint32_t samples = 1102;
    const std::uint32_t data = samples * 2;
    std::ofstream out(path, std::ios::binary);
    // Both helpers write the number as it lies in memory, which fits the little-endian WAV format
    // only on a little-endian machine.
    const auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out << "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 2240 here for a file of 2248.
    u32(36 + data);
    out << "WAVEfmt ";
    u32(16);
    // PCM, one channel; then the sample rate, 44,100 bytes per second (22,050 x 2), 2 bytes per
    // frame and 16 bits per sample.
    u16(1);
    u16(1);
    u32(22050);
    u32(44100);
    u16(2);
    u16(16);
    out << "data";
    u32(data);
    out << std::string(data, '\0');
}

void write_file(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

settings::AppSettings RecordingSpeechApp::get_settings() {
    // Runs on the calling thread before the settings are read. Set it before a request starts, as
    // no lock guards it.
    if (on_settings) {
        on_settings();
    }
    return settings_.get_settings();
}

std::expected<void, std::string> RecordingSpeechApp::play_audio_file(
    const fs::path& path, const std::optional<std::string>& output_device,
    const std::atomic<bool>& stop, float volume) {
    std::error_code error;
    // With the error code a missing file does not throw; its size is then the largest uintmax_t,
    // not 0.
    PlayedFile played{.path = path,
                      .bytes = fs::file_size(path, error),
                      .output_device = output_device,
                      .volume = volume};
    {
        // Starts are counted apart from finished files so that wait_for_plays() can return while a
        // file still plays. The lock ends before the callback, which may therefore call played().
        std::lock_guard lock(mutex_);
        ++started_;
    }
    if (while_playing) {
        while_playing();
    }
    const auto until = std::chrono::steady_clock::now() + play_time;
    while (!stop.load() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Read again after the loop, so a stop that arrives just as the time runs out still counts as
    // one.
    played.stopped = stop.load();
    played.ended = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    played_.push_back(std::move(played));
    return {};
}

std::vector<PlayedFile> RecordingSpeechApp::played() const {
    std::lock_guard lock(mutex_);
    return played_;
}

bool RecordingSpeechApp::wait_for_plays(std::size_t count, std::chrono::milliseconds limit) const {
    // Polls every 2 ms. A limit of zero returns false without looking at the count.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        {
            std::lock_guard lock(mutex_);
            if (started_ >= count) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

SpeechHarness::SpeechHarness(const std::function<void(nlohmann::json&)>& change) {
    const auto bin = home.root() / "bin";
    fs::create_directories(bin);
    write_file(bin / "espeak-ng", kStandIn);
    ::chmod((bin / "espeak-ng").c_str(), 0755);
    write_silent_wav(home.root() / "silence.wav");
    write_file(home.root() / "voices.txt", kVoices);
    const char* path = std::getenv("PATH");
    // The script's directory goes first to win over an installed espeak-ng. The rest of PATH
    // stays, as the script itself needs cat, cp, head and sleep.
    home.set_env("PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
    home.set_env("WIM_TEST_ESPEAK_LOG", (home.root() / "espeak.log").string());
    home.set_env("WIM_TEST_ESPEAK_WAV", (home.root() / "silence.wav").string());
    home.set_env("WIM_TEST_ESPEAK_VOICES", (home.root() / "voices.txt").string());
    // The mode and delay variables name files that need not exist yet. Tests change the files
    // later and never the environment, which running threads may be reading.
    home.set_env("WIM_TEST_ESPEAK_MODE", (home.root() / "mode").string());
    home.set_env("WIM_TEST_ESPEAK_DELAY", (home.root() / "delay").string());
    // Comes after the home is in place, since the data directory is looked up here.
    settings = speech_settings_service(core::app_data_dir().value(), change);
    // The app keeps a plain reference to the settings service, so an app held by a manager must
    // not be used after the harness is gone.
    app = std::make_shared<RecordingSpeechApp>(*settings);
}

std::shared_ptr<tts::TtsManager> SpeechHarness::manager(tts::SpeechEngineTable engines) {
    // Each call makes a new manager, but all of them share the one app and its records.
    return std::make_shared<tts::TtsManager>(app, std::move(engines));
}

std::shared_ptr<tts::TtsManager> SpeechHarness::manager() {
    return manager(tts::speech_engine_table());
}

std::vector<EspeakCall> SpeechHarness::espeak_calls() const {
    std::ifstream log(home.root() / "espeak.log", std::ios::binary);
    std::vector<EspeakCall> calls;
    // Every record ends with its separator, so no empty call follows the last one;
    // "-v\x1fGerman\x1f\x1e" gives one call of two arguments. A log that does not exist yet gives
    // no calls.
    for (std::string record; std::getline(log, record, '\x1e');) {
        EspeakCall call;
        std::istringstream fields(record);
        for (std::string field; std::getline(fields, field, '\x1f');) {
            call.push_back(field);
        }
        calls.push_back(std::move(call));
    }
    return calls;
}

void SpeechHarness::set_espeak_mode(std::string_view mode) {
    write_file(home.root() / "mode", mode);
}

void SpeechHarness::set_espeak_delay(std::string_view seconds) {
    // Counts for runs that start later; a run already in the log has read its delay. An empty text
    // means no sleep.
    write_file(home.root() / "delay", seconds);
}

fs::path SpeechHarness::cache_dir() const {
    return core::app_data_dir().value() / "tts-cache";
}

std::vector<fs::path> SpeechHarness::cache_files() const {
    std::vector<fs::path> files;
    std::error_code error;
    // With the error code a cache directory that does not exist gives an empty list instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(cache_dir(), error)) {
        files.push_back(entry.path());
    }
    return files;
}

fs::path SpeechHarness::settings_file() const {
    return core::app_data_dir().value() / "settings_store.json";
}

// The thread holds its own share of the manager, which lives at least until speak() returns. It
// also captures this, so the object has to stay where it is; tests that pass it around hold it by
// unique_ptr.
SpeakInBackground::SpeakInBackground(std::shared_ptr<tts::TtsManager> manager,
                                     tts::SpeakRequest request, std::string thread_name)
    : thread_([this, manager = std::move(manager), request = std::move(request),
               name = std::move(thread_name)]() mutable {
          result_ = manager->speak(std::move(request), name);
      }) {}

SpeakInBackground::~SpeakInBackground() {
    // Destroying a joinable std::thread ends the process, hence the join. It waits for the request
    // to end and does not stop it.
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::expected<void, std::string> SpeakInBackground::result() {
    // Blocks until the request is over. A second call skips the join and returns the stored result
    // again.
    if (thread_.joinable()) {
        thread_.join();
    }
    return result_;
}

}  // namespace wim_dax::test
