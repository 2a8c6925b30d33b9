/*
 * Finds or builds the Python environment for speech analysis and returns the path of its
 * interpreter. An override from the process environment is tried first, then an environment
 * already marked as current, and only then a build under a lock. The build goes from base
 * interpreter and package lock through creation and installation to a version marker written last.
 * That marker is what later calls compare to decide whether the environment can be reused.
 */
#include "speech_analysis/speech_analysis_venv.h"

#include <cstdlib>
#include <mutex>
#include <system_error>

#include <fmt/core.h>

#include "core/storage/storage_paths.h"
#include "platform/kv_store/file_write.h"
#include "platform/text/utf8.h"
#include "stt/servers/pinned_venv.h"
#include "stt/servers/sidecar_processes.h"

namespace wim_dax::speech_analysis {

// Written to requirements.txt as a whole. The install arguments are made from the lock, to which
// this text is not passed, and readiness looks only at the version marker. Changing a pin here
// therefore does not make an existing environment stale unless kSpeechAnalysisRuntimeVersion
// changes too.
const std::string_view kSpeechAnalysisRequirements =
    R"(# Wim Dax speech-analysis runtime dependencies.
# Kept separate from the speech runtime's own speech-runtime/.venv.
# Covers file-transcription ASR, speaker diarization, ONNX and CoreML model exchange.
# MLX-Audio and Gemma audio run in their own application-managed environments.

torch==2.13.0
torchaudio==2.11.0
torchvision==0.28.0
torchcodec==0.15.0

transformers==5.10.2
huggingface-hub==1.5.0
librosa==0.11.0
soundfile==0.13.1

pyannote.audio==4.0.4
whisperx==3.4.2
# NeMo Sortformer is left out until NeMo supports transformers>=5.10.0: its tested
# line still requires Transformers 4.x pins with known vulnerabilities, so the
# application disables the NeMo catalogue row instead of installing it.

onnx==1.22.0
onnxruntime==1.25.1
coremltools==9.0

# Speech emotion recognition (emotion2vec+) runs through FunASR's AutoModel.
funasr==1.3.9
)";

namespace {

namespace fs = std::filesystem;
using stt::servers::VenvNames;

constexpr VenvNames kNames{.venv = "speech-analysis", .environment = "Speech-analysis environment"};

struct VenvPaths {
    fs::path dir;
    fs::path python;
    fs::path requirements;
    fs::path marker;
};

// For a data directory /d the interpreter is /d/speech-analysis-venv/bin/python, and the marker
// sits beside bin in the same environment folder.
VenvPaths venv_paths(const fs::path& data_dir) {
    const fs::path dir = data_dir / "speech-analysis-venv";
    return {dir, dir / "bin" / "python", dir / "requirements.txt", dir / "speech-analysis.version"};
}

// Both conditions are needed: an interpreter exists as soon as the environment is created, long
// before its packages are installed. A lookup error counts as not ready instead of throwing.
bool ready_at(const VenvPaths& paths) {
    std::error_code error;
    return fs::exists(paths.python, error) &&
           stt::servers::marker_matches(paths.marker, kSpeechAnalysisRuntimeVersion);
}

// Progress is a courtesy: without a sink nothing happens, and a failed emit is dropped so that it
// cannot stop the build.
void report(platform::EventSink* events, std::string_view stage, std::string_view detail) {
    if (events != nullptr) {
        (void)events->emit("speech-backend-setup-progress",
                           {{"backend", "mlx_audio"}, {"stage", stage}, {"detail", detail}});
    }
}

// Steps 4 to 12: a fresh environment, the pins, then the marker.
std::expected<fs::path, std::string> build(const VenvPaths& paths, platform::EventSink* events) {
    std::error_code error;
    fs::create_directories(paths.dir, error);
    if (error) {
        return std::unexpected(
            fmt::format("Failed to create speech-analysis venv dir: {}", error.message()));
    }
    // The base interpreter and the lock are both obtained before create_venv runs, so a lack of
    // either ends the build before an existing environment is touched.
    const auto base = stt::servers::find_mlx_audio_python();
    if (!base) {
        return std::unexpected(std::string(
            "Speech analysis requires Python 3.11 on PATH (or WIM_DAX_SPEECH_ANALYSIS_PYTHON "
            "set)."));
    }
    // Only the locked files, each checked against its digest: nothing else is fetched.
    const auto lock = stt::servers::environment_lock("speech-analysis", kNames);
    if (!lock) {
        return std::unexpected(lock.error());
    }
    report(events, "creating_venv", "Preparing speech-analysis Python environment.");
    if (auto created = stt::servers::create_venv(*base, paths.dir, kNames); !created) {
        return std::unexpected(std::move(created.error()));
    }
    if (auto written =
            kv_store::write_file_atomically(paths.requirements, kSpeechAnalysisRequirements);
        !written) {
        return std::unexpected(
            fmt::format("Failed to write speech-analysis requirements: {}", written.error()));
    }
    report(events, "installing", "Installing pinned speech-analysis runtime.");
    // Run with the new environment's own interpreter, so the packages land there and not in the
    // base Python.
    if (auto ran = stt::servers::run_venv_step(
            paths.python, stt::servers::locked_install_arguments(*lock), kNames);
        !ran) {
        return std::unexpected(std::move(ran.error()));
    }
    // Must stay the last write. A first build that fails or is interrupted earlier leaves no
    // marker, so the next call builds again instead of using a half-installed environment.
    if (auto written = kv_store::write_file_atomically(paths.marker, kSpeechAnalysisRuntimeVersion);
        !written) {
        return std::unexpected(
            fmt::format("Failed to write speech-analysis version marker: {}", written.error()));
    }
    report(events, "ready", "Speech analysis runtime is ready.");
    return paths.python;
}

}  // namespace

bool speech_analysis_runtime_ready(const fs::path& data_dir) {
    return ready_at(venv_paths(data_dir));
}

std::expected<fs::path, std::string> ensure_speech_analysis_venv(platform::EventSink* events) {
    // The override has to be valid UTF-8 and name an existing path; otherwise it is passed over
    // without an error and the managed environment is used. An accepted override skips the marker
    // check, the lock and the build, so its packages are up to whoever set it.
    if (const char* chosen = std::getenv("WIM_DAX_SPEECH_ANALYSIS_PYTHON");
        chosen != nullptr && text::is_valid_utf8(chosen)) {
        std::error_code error;
        if (fs::exists(chosen, error)) {
            return fs::path(chosen);
        }
    }
    const auto data_dir = core::app_data_dir();
    if (!data_dir) {
        return std::unexpected(fmt::format("Failed to resolve app data dir for speech analysis: {}",
                                           data_dir.error()));
    }
    const VenvPaths paths = venv_paths(*data_dir);
    // Checked once without the lock, so callers do not queue up when the environment is already
    // current.
    if (ready_at(paths)) {
        return paths.python;
    }
    // A caller that waited here finds the environment another one just built.
    const std::lock_guard building(stt::servers::venv_build_lock(paths.dir));
    // Without this second check a caller that had waited would rebuild an environment the first
    // caller may already be running from.
    if (ready_at(paths)) {
        return paths.python;
    }
    return build(paths, events);
}

}  // namespace wim_dax::speech_analysis
