/*
 * Renders text to a WAV file by running espeak-ng as a child process and waiting for it to end.
 * render_system_voice_wav reserves a fresh cache path, puts a PendingWav guard around it and
 * starts the program. It then checks monitoring, cancellation, exit status and the file itself, in
 * that order. Only a result that passes them all reaches keep(); every earlier return lets the
 * guard delete what was written.
 */
#include "tts/speech/system_voice.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>
#include <vector>

#include "core/storage/storage_paths.h"
#include "platform/process/program_path.h"
#include "platform/process/stderr_drain.h"
#include "platform/random/random.h"
#include "platform/text/trim.h"
#include "stt/servers/server_child.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;
using Rendered = std::expected<fs::path, std::string>;

constexpr std::size_t kStderrTailChars = 500;
constexpr std::string_view kCancelled = "Story rendering was cancelled.";

// Removes the cache file of a render that did not finish.
class PendingWav {
public:
    explicit PendingWav(fs::path path) : path_(std::move(path)) {}
    // The error_code overload does not throw, which matters in a destructor, and a file that was
    // never created is no error.
    ~PendingWav() {
        if (!kept_) {
            std::error_code ignored;
            fs::remove(path_, ignored);
        }
    }
    PendingWav(const PendingWav&) = delete;
    PendingWav& operator=(const PendingWav&) = delete;

    const fs::path& path() const { return path_; }
    // Afterwards the destructor leaves the file alone, and deleting it is up to whoever receives
    // the path.
    fs::path keep() {
        kept_ = true;
        return path_;
    }

private:
    fs::path path_;
    bool kept_ = false;
};

std::vector<std::string> espeak_arguments(std::string_view text,
                                          const std::optional<std::string>& voice, float tempo,
                                          const fs::path& wav) {
    std::vector<std::string> arguments;
    // Without a voice the option is left out and espeak-ng speaks with its default.
    if (voice) {
        arguments.insert(arguments.end(), {"-v", *voice});
    }
    // The "--" ends the options, so text such as "-5 degrees" is spoken and not parsed as a
    // switch.
    arguments.insert(arguments.end(), {"-s", std::to_string(system_voice_rate(tempo)), "-w",
                                       wav.string(), "--", std::string(text)});
    return arguments;
}

std::string failure_text(const process::StderrTail& tail) {
    const auto said = process::stderr_tail_after_exit(tail, kStderrTailChars);
    const auto trimmed = text::trim(said);
    if (trimmed.empty()) {
        return "System speech synthesis failed.";
    }
    return "System speech synthesis failed: " + std::string(trimmed);
}

}  // namespace

std::expected<fs::path, std::string> tts_cache_file_path(std::string_view extension) {
    const auto data = core::app_data_dir();
    if (!data) {
        return std::unexpected("Failed to resolve app data dir: " + data.error());
    }
    const auto folder = *data / "tts-cache";
    std::error_code error;
    fs::create_directories(folder, error);
    // An existing folder is no error: create_directories then returns false with the code clear,
    // so the code is tested and not the return value.
    if (error) {
        return std::unexpected("Failed to create TTS cache dir: " + error.message());
    }
    return folder / (random::uuid_v4() + "." + std::string(extension));
}

int system_voice_rate(float tempo) {
    // A tempo of 1.25 gives 225; 0.3 is raised to 0.5 and gives 90; 3.0 is lowered to 2.0 and
    // gives 360.
    return static_cast<int>(std::lround(std::clamp(tempo, 0.5f, 2.0f) * 180.0f));
}

Rendered render_system_voice_wav(std::string_view text, const std::optional<std::string>& voice,
                                 const std::atomic<bool>& cancel, float tempo) {
    auto path = tts_cache_file_path("wav");
    if (!path) {
        return std::unexpected(path.error());
    }
    PendingWav wav(std::move(*path));
    const auto program = process::find_on_path("espeak-ng");
    if (!program) {
        // No process has been tried yet, so the reason is the system's own text for ENOENT.
        return std::unexpected("Failed to start system speech synthesis: " +
                               std::string(std::strerror(ENOENT)));
    }
    auto child = stt::servers::spawn_server_child(
        *program, espeak_arguments(text, voice, tempo, wav.path()), {}, "espeak-tts");
    if (!child) {
        return std::unexpected("Failed to start system speech synthesis: " + child.error());
    }
    const auto end = stt::servers::await_child_or_stop(child->process, cancel);
    if (!end) {
        return std::unexpected("Failed to monitor speech synthesis: " + end.error());
    }
    // The flag is read once more because it may be set just as the child ends by itself; the
    // finished file is then discarded too. Testing this before the exit status keeps a stopped
    // child from being reported as a synthesis failure.
    if (*end == stt::servers::ChildEnd::Stopped || cancel.load()) {
        return std::unexpected(std::string(kCancelled));
    }
    if (child->process.exit_status()->wait_status != 0) {
        return std::unexpected(failure_text(child->stderr_tail));
    }
    std::error_code error;
    // A zero exit status alone does not prove there is a file. If the lookup itself fails, exists
    // returns false and the same message is given.
    if (!fs::exists(wav.path(), error)) {
        return std::unexpected(
            std::string("System speech synthesis did not create an audio file."));
    }
    return wav.keep();
}

}  // namespace wim_dax::tts
