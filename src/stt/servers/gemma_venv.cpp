/*
 * Gives callers the interpreter of a virtual environment kept under the app data directory,
 * building it on demand. The environment counts as ready when the interpreter exists and the
 * marker file matches the built-in mark. That test runs once before the build lock, so a finished
 * environment costs no waiting, and again once the lock is held. The build then goes step by step
 * and returns at the first error, with the marker as its last step.
 */
#include "stt/servers/gemma_venv.h"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include <fmt/core.h>

#include "core/storage/storage_paths.h"
#include "platform/kv_store/file_write.h"
#include "stt/servers/pinned_venv.h"
#include "stt/servers/sidecar_processes.h"

namespace wim_dax::stt::servers {
namespace {

namespace fs = std::filesystem;

struct VenvPaths {
    fs::path dir;
    fs::path python;
    fs::path marker;
};

VenvPaths venv_paths(const fs::path& data_dir) {
    const fs::path dir = data_dir / "gemma-audio-venv";
    return {dir, dir / "bin" / "python", dir / "gemma-audio.version"};
}

constexpr VenvNames kNames{.venv = "Gemma audio", .environment = "Gemma audio environment"};

// The error_code overload keeps a failed lookup from throwing: it simply counts as not ready. An
// interpreter with a missing or different marker is not ready either.
bool ready_at(const VenvPaths& paths) {
    std::error_code error;
    return fs::exists(paths.python, error) && marker_matches(paths.marker, kGemmaAudioVenvMarker);
}

// A Python named by the environment variable wins; the search runs only when that yields nothing.
std::optional<fs::path> gemma_python() {
    if (auto chosen = stt::servers::python_from_env_var("WIM_DAX_GEMMA_AUDIO_PYTHON")) {
        return chosen;
    }
    return stt::servers::find_mlx_audio_python();
}

}  // namespace

bool gemma_audio_venv_ready() {
    auto data_dir = core::app_data_dir();
    return data_dir && ready_at(venv_paths(*data_dir));
}

std::expected<fs::path, std::string> ensure_gemma_audio_venv() {
    auto data_dir = core::app_data_dir();
    if (!data_dir) {
        return std::unexpected(
            fmt::format("Failed to resolve app data dir for Gemma audio: {}", data_dir.error()));
    }
    const VenvPaths paths = venv_paths(*data_dir);
    if (ready_at(paths)) {
        return paths.python;
    }
    // A caller that waited here finds the environment another one just built.
    const std::lock_guard building(venv_build_lock(paths.dir));
    if (ready_at(paths)) {
        return paths.python;
    }
    std::error_code error;
    fs::create_directories(paths.dir, error);
    if (error) {
        return std::unexpected(
            fmt::format("Failed to create Gemma audio venv dir: {}", error.message()));
    }
    // Looked up only when a build is needed, so a ready environment keeps working without a base
    // Python.
    const auto base = gemma_python();
    if (!base) {
        return std::unexpected(std::string(
            "Gemma audio requires Python 3.11 on PATH (or WIM_DAX_GEMMA_AUDIO_PYTHON set)."));
    }
    // Only the locked files, each checked against its digest: nothing else is fetched.
    const auto lock = environment_lock("gemma-audio", kNames);
    if (!lock) {
        return std::unexpected(lock.error());
    }
    if (auto created = create_venv(*base, paths.dir, kNames); !created) {
        return std::unexpected(std::move(created.error()));
    }
    if (auto ran = run_venv_step(paths.python, locked_install_arguments(*lock), kNames); !ran) {
        return std::unexpected(std::move(ran.error()));
    }
    // Written only after the install succeeded: a first build that stops earlier leaves no marker,
    // and the next call builds again.
    if (auto written = kv_store::write_file_atomically(paths.marker, kGemmaAudioVenvMarker);
        !written) {
        return std::unexpected(
            fmt::format("Failed to write Gemma audio version marker: {}", written.error()));
    }
    return paths.python;
}

}  // namespace wim_dax::stt::servers
