/*
 * Builds and reuses the private Python environment that mlx-audio runs in. A marker file inside it
 * holds the specification it was built from; if that differs from the current one, or the
 * interpreter is missing, the environment is built again under a lock. Building creates the venv,
 * runs the pip steps one after another, patches the package and writes the marker last. An
 * environment that is already current skips all of this but is patched again before its
 * interpreter is returned.
 */
#include "tts/sidecar/mlx_audio_venv.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <fmt/core.h>

#include "core/storage/storage_paths.h"
#include "models/path_lock.h"
#include "platform/process/child_process.h"
#include "platform/process/program_path.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "stt/servers/server_child.h"
#include "stt/servers/sidecar_processes.h"
#include "tts/sidecar/mlx_audio_package_patches.h"

namespace wim_dax::tts::sidecar {
namespace {

namespace fs = std::filesystem;

// A macro and not a constant, so that it can be joined to the neighbouring string literals in the
// specification and in the pip argument.
#define WIM_DAX_MLX_AUDIO_REQUIREMENT \
    "git+https://github.com/Blaizzy/mlx-audio.git@6b54ec6ecd99d0ad77dfa33dd129707e31bf051c"

// The same pins are spelled out in kMlxAudioRuntimeSpec. Both must change together: a pin changed
// only here would not reach an environment whose marker still matches.
constexpr std::string_view kPins[] = {"torch==2.11.0",   "g2p_en==2.1.0",      "misaki[zh]",
                                      "phonemizer-fork", "numpy>=1.26.4,<2.4", "setuptools<81"};

std::string path_text(const fs::path& path) {
    return text::utf8_lossy(path.string());
}

// A missing marker reads as empty text, which never equals the specification and so leads to a
// build. Trimming lets a marker with a trailing newline still match.
std::string read_marker(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return {};
    }
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    return std::string(text::trim(text));
}

// The exit code, or the system's name of the signal that ended the child.
std::string status_text(int wait_status) {
    if (WIFEXITED(wait_status)) {
        return std::to_string(WEXITSTATUS(wait_status));
    }
    if (WIFSIGNALED(wait_status)) {
        return ::strsignal(WTERMSIG(wait_status));
    }
    return std::to_string(wait_status);
}

// Holds the raw wait status. Zero is a normal exit with code 0, while on Linux exit code 1 is
// stored as 256, so messages go through status_text to decode it.
struct Ran {
    int wait_status = 0;
};

// Runs with our own standard output and error; waits as long as it takes.
std::expected<Ran, std::string> run_inheriting(const fs::path& program,
                                               const std::vector<std::string>& arguments) {
    // A bare name ("python3.11") is looked up on PATH, as a shell would.
    fs::path resolved = program;
    // A name that is not found on PATH is handed on unchanged, and the attempt to start it
    // supplies the error.
    if (!program.has_parent_path()) {
        if (auto found = process::find_on_path(program.string())) {
            resolved = *found;
        }
    }
    auto child = process::ChildProcess::spawn({.program = resolved,
                                               .arguments = arguments,
                                               .stdout_fd = STDOUT_FILENO,
                                               .stderr_fd = STDERR_FILENO});
    if (!child) {
        return std::unexpected(std::move(child.error()));
    }
    // The wait takes a stop flag; this one is never set, so a long download is not cut short from
    // here.
    const std::atomic<bool> never{false};
    if (auto ended = stt::servers::await_child_or_stop(*child, never); !ended) {
        // The wait itself failed, so the child may still be running; it is ended and reaped before
        // the error is returned.
        child->kill_and_reap();
        return std::unexpected(std::move(ended.error()));
    }
    return Ran{child->exit_status()->wait_status};
}

std::string joined(const std::vector<std::string>& arguments) {
    std::string text;
    for (const auto& argument : arguments) {
        if (!text.empty()) {
            text += ' ';
        }
        text += argument;
    }
    return text;
}

// The interpreter passed in is the one inside the environment and need not exist yet. The caller
// must hold the environment's lock, since the folder is emptied here.
std::expected<void, std::string> build_environment(const fs::path& venv,
                                                   const fs::path& interpreter,
                                                   platform::EventSink* events) {
    std::error_code error;
    fs::create_directories(venv, error);
    if (error) {
        return std::unexpected(
            fmt::format("Failed to create mlx-audio venv dir: {}", error.message()));
    }
    const auto base = stt::servers::find_mlx_audio_python();
    if (!base) {
        return std::unexpected(std::string(
            "mlx-audio requires Python 3.11 on PATH (or WIM_DAX_MLX_AUDIO_PYTHON set)."));
    }
    emit_speech_backend_setup_progress(events, "creating_venv",
                                       "Preparing mlx-audio Python environment.");
    // --clear empties the folder, an old marker included. If any later step fails, no marker is
    // left and the next call builds again.
    const auto created = run_inheriting(*base, {"-m", "venv", "--clear", path_text(venv)});
    if (!created) {
        return std::unexpected(fmt::format("Failed to create mlx-audio venv with {}: {}",
                                           path_text(*base), created.error()));
    }
    if (created->wait_status != 0) {
        return std::unexpected(
            fmt::format("Failed to create mlx-audio venv with {} (exit status {}).",
                        path_text(*base), status_text(created->wait_status)));
    }
    emit_speech_backend_setup_progress(events, "installing",
                                       "Installing pinned mlx-audio runtime.");
    // These run with the new environment's interpreter, so pip installs there and not into the
    // base Python. The first failing step ends the build.
    for (const auto& step : mlx_audio_install_steps()) {
        const auto ran = run_inheriting(interpreter, step);
        if (!ran) {
            return std::unexpected(fmt::format("Failed to run '{}' inside the mlx-audio venv: {}",
                                               joined(step), ran.error()));
        }
        if (ran->wait_status != 0) {
            return std::unexpected(fmt::format(
                "mlx-audio environment setup failed while running '{}' (exit status {}).",
                joined(step), status_text(ran->wait_status)));
        }
    }
    // Patching has to follow the last pip step, because a reinstall would put the unpatched files
    // back.
    if (auto patched = apply_mlx_audio_patches(venv); !patched) {
        return patched;
    }
    std::ofstream marker(venv / "mlx-audio.version", std::ios::binary | std::ios::trunc);
    marker << kMlxAudioRuntimeSpec;
    // Closed before the test so that errors in the buffered write are seen as well.
    marker.close();
    if (!marker) {
        return std::unexpected(
            fmt::format("Failed to write mlx-audio version marker: {}", std::strerror(errno)));
    }
    emit_speech_backend_setup_progress(events, "ready", "mlx-audio is ready.");
    return {};
}

}  // namespace

// Compared as a whole with the marker, so any edit to it causes a rebuild. That matters for the
// patch names too: several patches skip a file that already has their marker, so changed patch
// text reaches an existing environment only through a fresh installation.
const std::string_view kMlxAudioRuntimeSpec =
    "mlx-audio[server,stt,tts]@" WIM_DAX_MLX_AUDIO_REQUIREMENT
    "|torch==2.11.0|g2p_en==2.1.0|misaki[zh]|phonemizer-fork|numpy>=1.26.4,<2.4|setuptools<81"
    "|patches=voxtral_eos_v1,parakeet_stt_remap_v1,kitten_sine_len_v1,server_stt_inline_v1,"
    "local_snac_v1";

std::expected<fs::path, std::string> mlx_audio_venv_dir() {
    const auto data = core::app_data_dir();
    if (!data) {
        return std::unexpected(
            fmt::format("Failed to resolve app data dir for mlx-audio: {}", data.error()));
    }
    return *data / "mlx-audio-venv";
}

std::expected<fs::path, std::string> find_mlx_audio_site_packages(const fs::path& venv) {
    const auto lib = venv / "lib";
    std::error_code error;
    fs::directory_iterator it(lib, error);
    if (error) {
        return std::unexpected(
            fmt::format("Failed to read '{}': {}", path_text(lib), error.message()));
    }
    // An error while advancing ends the scan, which then reports that no folder was found. For a
    // venv the match is typically lib/python3.11/site-packages.
    for (fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            break;
        }
        const auto site = it->path() / "site-packages";
        // Kept apart from the loop's error, so one entry that cannot be examined does not stop the
        // scan.
        std::error_code ignored;
        if (fs::exists(site, ignored)) {
            return site;
        }
    }
    return std::unexpected(
        fmt::format("mlx-audio site-packages directory not found under '{}'", path_text(lib)));
}

std::expected<void, std::string> apply_mlx_audio_patches(const fs::path& venv) {
    const auto site = find_mlx_audio_site_packages(venv);
    if (!site) {
        return std::unexpected(site.error());
    }
    return patch_mlx_audio_package(*site);
}

// Gives only the arguments; the caller adds the interpreter. The two fixed steps and six pins make
// eight pip runs.
std::vector<std::vector<std::string>> mlx_audio_install_steps() {
    std::vector<std::vector<std::string>> steps = {
        {"-m", "pip", "install", "--upgrade", "pip"},
        {"-m", "pip", "install", "--upgrade", "--force-reinstall",
         "mlx-audio[server,stt,tts] @ " WIM_DAX_MLX_AUDIO_REQUIREMENT}};
    // The pins come after the package, so a version that its dependencies brought in is replaced
    // by the pinned one.
    for (const auto pin : kPins) {
        steps.push_back(
            {"-m", "pip", "install", "--upgrade", "--force-reinstall", std::string(pin)});
    }
    return steps;
}

void emit_speech_backend_setup_progress(platform::EventSink* events, std::string_view stage,
                                        std::string_view detail) {
    // A null sink is allowed and means nobody follows the progress.
    if (events == nullptr) {
        return;
    }
    (void)events->emit("speech-backend-setup-progress",
                       {{"backend", "mlx_audio"}, {"stage", stage}, {"detail", detail}});
}

std::expected<fs::path, std::string> ensure_mlx_audio_venv(platform::EventSink* events) {
    const auto venv = mlx_audio_venv_dir();
    if (!venv) {
        return std::unexpected(venv.error());
    }
    const auto interpreter = *venv / "bin" / "python";
    // Looks at the disk anew on each call, which the second test under the lock depends on. An
    // interpreter without a matching marker is not enough.
    const auto current = [&] {
        std::error_code error;
        return fs::exists(interpreter, error) &&
               read_marker(*venv / "mlx-audio.version") == kMlxAudioRuntimeSpec;
    };
    // Tested first without the lock, so a finished environment is not held up by it.
    if (!current()) {
        models::PathLock lock(*venv);
        // Whoever held the lock may have built it meanwhile.
        if (!current()) {
            if (auto built = build_environment(*venv, interpreter, events); !built) {
                return std::unexpected(std::move(built.error()));
            }
            // The build has already applied the patches, so the pass below is not needed.
            return interpreter;
        }
    }
    // Reached when the environment was current at the start or was completed by another holder of
    // the lock. Patching again restores edits lost if the package was reinstalled in the meantime,
    // and a failure here withholds the interpreter.
    if (auto patched = apply_mlx_audio_patches(*venv); !patched) {
        return std::unexpected(std::move(patched.error()));
    }
    return interpreter;
}

}  // namespace wim_dax::tts::sidecar
