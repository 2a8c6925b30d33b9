/*
 * Works out where a speech-analysis model belongs on disk, checks that folder for the files the
 * model needs, and turns the outcome into the install state and readiness of a catalogue entry.
 * resolve_speech_analysis_model_paths drives the rest: it picks a folder by source kind, asks
 * missing_speech_analysis_model_files whether a Hugging Face folder is complete, and looks at the
 * runtimes only once the model counts as installed. Ids with a sidecar speech-to-text spec take
 * their folder and their file check from the sidecar code; other ids use the speech-analysis root
 * and the table below.
 */
#include "speech_analysis/speech_analysis_model_paths.h"

#include <array>
#include <system_error>

#include <fmt/core.h>

#include "core/storage/model_storage_roots.h"
#include "core/storage/storage_paths.h"
#include "models/external_model_storage.h"
#include "models/sidecar/sidecar_stt_spec.h"
#include "platform/text/utf8.h"
#include "speech_analysis/speech_analysis_venv.h"
#include "stt/servers/gemma_venv.h"
#include "stt/servers/pinned_venv.h"

namespace wim_dax::speech_analysis {

// Checked against the marker file mlx-audio.version in mlx_audio_runtime_ready. Changing a pin or
// a patch name here therefore makes an environment set up with the old text count as not ready
// until its marker is written anew.
const std::string_view kMlxAudioRuntimeText =
    "mlx-audio[server,stt,tts] @ "
    "git+https://github.com/Blaizzy/mlx-audio.git@6b54ec6ecd99d0ad77dfa33dd129707e31bf051c"
    "|torch==2.11.0|g2p_en==2.1.0|misaki[zh]|phonemizer-fork|numpy>=1.26.4,<2.4|setuptools<81"
    "|patches=voxtral_eos_v1,parakeet_stt_remap_v1,kitten_sine_len_v1,server_stt_inline_v1,"
    "local_snac_v1";

namespace {

namespace fs = std::filesystem;
using history::SpeechAnalysisModelDescriptor;
using history::SpeechAnalysisReadiness;
using history::SpeechAnalysisRuntime;
using history::SpeechAnalysisSourceKind;

struct RequiredFiles {
    std::string_view id;
    std::vector<std::string_view> files;
};

// Paths are relative to the model folder. An id with neither a row here nor a sidecar spec needs
// nothing but an existing folder, so a model that must be checked file by file has to have a row.
const std::vector<RequiredFiles>& required_files_table() {
    static const std::vector<RequiredFiles> kTable{
        {"pyannote-3-1",
         {"config.yaml", "segmentation/config.yaml", "segmentation/pytorch_model.bin",
          "embedding/config.yaml", "embedding/pytorch_model.bin"}},
        {"pyannote-community-1", {"config.yaml"}},
        {"reverb-diarization-v2", {"config.yaml", "pytorch_model.bin"}},
        {"whisper-diarization", {"model.bin", "config.json"}},
        {"granite-speech-4-1-2b", {"config.json", "model.safetensors.index.json"}},
        {"cohere-transcribe-03-2026", {"config.json", "model.safetensors"}},
        {"mlx-sortformer-4spk-v1", {"config.json", "model.safetensors"}},
        {"mlx-sortformer-4spk-v2-1", {"config.json", "model.safetensors"}},
        {"emotion2vec-plus-large", {"model.pt", "config.yaml", "configuration.json"}},
    };
    return kTable;
}

// The run code keeps the same three ids in its own is_gemma_audio. The two lists have to agree, or
// readiness would be judged on a different environment from the one a run starts.
bool is_gemma_audio(std::string_view id) {
    return id == "gemma4-e2b-audio" || id == "gemma4-e4b-audio" || id == "gemma4-e2b-audio-mlx";
}

// The error_code overload does not throw, so a path that cannot be examined counts as absent.
bool path_exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

bool dir_exists(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// The folder on the drive in use when the local one is not there.
fs::path rerooted(const fs::path& dir) {
    if (dir_exists(dir)) {
        return dir;
    }
    // With no match elsewhere the missing local folder is still returned, so an entry that is not
    // installed keeps a local_path.
    const auto moved = core::resolve_model_path(dir);
    return moved ? moved->first : dir;
}

std::optional<fs::path> unshared_dir(std::string_view id) {
    auto dir = resolve_speech_analysis_model_dir(id);
    return dir ? std::optional<fs::path>(rerooted(*dir)) : std::nullopt;
}

// The resource folder wins and is not tested here, since the caller does that with dir_exists. The
// fallback under the working directory is returned only when it is there.
std::optional<fs::path> tessaly_dir() {
    if (auto resource = core::resolve_resource_path("resources/models/tessaly")) {
        return *resource;
    }
    std::error_code error;
    const auto here = fs::current_path(error);
    if (error) {
        return std::nullopt;
    }
    const fs::path fallback = here / "resources" / "models" / "tessaly";
    return dir_exists(fallback) ? std::optional<fs::path>(fallback) : std::nullopt;
}

// Asked only about entries already found installed. PythonSidecar and OnnxCpu are judged by the
// speech-analysis environment and MlxNative by mlx-audio-venv; without a data folder neither can
// be ready. Other runtimes need no environment of this kind and are ready at once.
SpeechAnalysisReadiness runtime_readiness(const SpeechAnalysisModelDescriptor& d) {
    if (is_gemma_audio(d.id) && !stt::servers::gemma_audio_venv_ready()) {
        return SpeechAnalysisReadiness::RequiresRuntimeInstall;
    }
    const bool sidecar = d.runtime == SpeechAnalysisRuntime::PythonSidecar ||
                         d.runtime == SpeechAnalysisRuntime::OnnxCpu;
    if (!sidecar && d.runtime != SpeechAnalysisRuntime::MlxNative) {
        return SpeechAnalysisReadiness::Ready;
    }
    const auto data_dir = core::app_data_dir();
    if (!data_dir) {
        return SpeechAnalysisReadiness::RequiresRuntimeInstall;
    }
    const bool ready =
        sidecar ? speech_analysis_runtime_ready(*data_dir) : mlx_audio_runtime_ready(*data_dir);
    return ready ? SpeechAnalysisReadiness::Ready : SpeechAnalysisReadiness::RequiresRuntimeInstall;
}

}  // namespace

std::expected<fs::path, std::string> resolve_speech_analysis_model_dir(std::string_view model_id) {
    namespace sidecar = models::sidecar;
    // The spec is tried first, so a shared model never gets a folder under the speech-analysis
    // root. Neither branch tests whether the folder exists.
    if (const auto* spec = sidecar::sidecar_stt_spec_for_model(model_id)) {
        auto root = sidecar::resolve_stt_model_dir(spec->primary_root);
        if (!root) {
            return std::unexpected(root.error());
        }
        return *root / sidecar::family_label(spec->family) / spec->repo;
    }
    auto root = core::speech_analysis_models_dir();
    if (!root) {
        return std::unexpected(
            fmt::format("Failed to resolve speech analysis model dir: {}", root.error()));
    }
    return *root / std::string(model_id);
}

std::vector<std::string> missing_speech_analysis_model_files(std::string_view model_id,
                                                             const fs::path& dir) {
    if (models::sidecar::sidecar_stt_spec_for_model(model_id) != nullptr) {
        // Whatever its name suggests, this call returns a list of what is missing, so an empty one
        // means complete.
        return models::sidecar::model_directory_has_required_files(model_id, dir);
    }
    const auto& table = required_files_table();
    const auto row = std::ranges::find(table, model_id, &RequiredFiles::id);
    if (!dir_exists(dir)) {
        // The folder is reported as a missing item itself, so that an id without a row does not
        // pass as complete when nothing is there.
        return {"model directory"};
    }
    std::vector<std::string> missing;
    if (row != table.end()) {
        for (const auto file : row->files) {
            if (!path_exists(dir / file)) {
                missing.emplace_back(file);
            }
        }
    }
    return missing;
}

bool mlx_audio_runtime_ready(const fs::path& data_dir) {
    const fs::path venv = data_dir / "mlx-audio-venv";
    return path_exists(venv / "bin" / "python") &&
           stt::servers::marker_matches(venv / "mlx-audio.version", kMlxAudioRuntimeText);
}

SpeechAnalysisModelDescriptor resolve_speech_analysis_model_paths(SpeechAnalysisModelDescriptor d) {
    std::optional<fs::path> dir;
    bool installed = false;
    switch (d.source_kind) {
        case SpeechAnalysisSourceKind::BuiltIn:
        case SpeechAnalysisSourceKind::RuntimeManaged:
            installed = true;
            break;
        case SpeechAnalysisSourceKind::HuggingFace: {
            const auto shared = models::sidecar::is_model_directory_complete(d.id);
            // An error and an empty answer are treated alike, and both fall back to unshared_dir.
            // For a shared model that still gives the shared location, because
            // resolve_speech_analysis_model_dir looks at the spec first.
            dir = shared && *shared ? **shared : unshared_dir(d.id);
            installed = dir && missing_speech_analysis_model_files(d.id, *dir).empty();
            break;
        }
        case SpeechAnalysisSourceKind::GitHub:
            dir = unshared_dir(d.id);
            break;
        case SpeechAnalysisSourceKind::LocalOnnxBundle:
            dir = d.id == "onnx-tessaly-diarization" ? tessaly_dir() : unshared_dir(d.id);
            installed = dir && dir_exists(*dir);
            break;
    }
    d.installed = installed;
    // Set whenever a folder was resolved, installed or not, while storage_location needs both.
    d.local_path = dir ? std::optional<std::string>(text::utf8_lossy(dir->string())) : std::nullopt;
    d.storage_location = installed && dir ? models::storage_location_for_path(*dir) : std::nullopt;
    if (!installed) {
        // An entry that is neither installed nor downloadable keeps the readiness it came in with.
        // A gated one asks for the token even if one is set, as no token is looked up here.
        if (d.downloadable) {
            d.readiness = d.gated ? SpeechAnalysisReadiness::RequiresHfToken
                                  : SpeechAnalysisReadiness::RequiresModelDownload;
        }
    } else {
        d.readiness = runtime_readiness(d);
    }
    return d;
}

}  // namespace wim_dax::speech_analysis
