// The refresh of catalogue entries against a temporary data folder: which files make a model
// complete, where it lies, and what the user must still do before it runs.
#include <gtest/gtest.h>

#include <functional>

#include "core/storage/model_storage_roots.h"
#include "core/storage/storage_paths.h"
#include "speech_analysis/speech_analysis_catalog.h"
#include "speech_analysis/speech_analysis_model_paths.h"
#include "speech_analysis/speech_analysis_venv.h"
#include "stt/servers/gemma_venv.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::speech_analysis {
namespace {

namespace fs = std::filesystem;
using R = SpeechAnalysisReadiness;

// Depends on the temporary home in force at the moment of the call, so call it after a TempHome
// has been created; the result must not be kept across cases.
fs::path data_dir() {
    return *core::app_data_dir();
}

fs::path analysis_dir(std::string_view id) {
    return data_dir() / "models" / "speech-analysis" / std::string(id);
}

// One byte per file is enough because completeness is judged by which files are present, not by
// their content. The folder is created even for an empty list.
void touch_all(const fs::path& dir, std::initializer_list<std::string_view> files) {
    fs::create_directories(dir);
    for (const auto file : files) {
        test::write_file(dir / file, "x");
    }
}

// Lays out what counts as an installed runtime: a python file and a marker with the expected
// version. The suffix varies the marker: a line feed is still accepted, "-older" makes the runtime
// stale.
void install_runtime(std::string_view marker_suffix = "") {
    const fs::path venv = data_dir() / "speech-analysis-venv";
    test::write_file(venv / "bin" / "python", "");
    test::write_file(venv / "speech-analysis.version",
                     std::string(kSpeechAnalysisRuntimeVersion) + std::string(marker_suffix));
}

// Takes the whole marker text, so a case can write either the expected one or a different one.
void install_mlx_audio(std::string_view marker) {
    const fs::path venv = data_dir() / "mlx-audio-venv";
    test::write_file(venv / "bin" / "python", "");
    test::write_file(venv / "mlx-audio.version", marker);
}

// One row of the table: prepare fills a fresh home, the remaining fields say what the refresh must
// find. has_local_path is true by default since a model that is not installed still reports the
// path where it belongs.
struct ReadinessCase {
    std::string name;
    std::string id;
    std::function<void(test::TempHome&)> prepare;
    bool installed;
    R readiness;
    bool has_local_path = true;
};

TEST(SpeechAnalysisReadiness, RefreshFollowsTheDiskAndTheRuntimes) {
    const auto granite = [](test::TempHome&) {
        touch_all(analysis_dir("granite-speech-4-1-2b"),
                  {"config.json", "model.safetensors.index.json"});
    };
    // This model lies in the dictation models folder, under "MLX" and its repository name, and not
    // under speech-analysis.
    const auto qwen = [](test::TempHome&) {
        touch_all(*core::stt_models_dir() / "MLX" / "mlx-community/Qwen3-ASR-1.7B-8bit",
                  {"config.json", "model.safetensors"});
    };
    // The cases separate two questions: whether the files are there and what is still to be done.
    // A gated model without its files asks for the token step even when HF_TOKEN is set, and an
    // incomplete folder counts as not installed.
    const std::vector<ReadinessCase> cases{
        {"pyannote with only config.yaml", "pyannote-3-1",
         [](test::TempHome&) { touch_all(analysis_dir("pyannote-3-1"), {"config.yaml"}); }, false,
         R::RequiresHfToken},
        {"gated and missing, with a token", "pyannote-community-1",
         [](test::TempHome& home) { home.set_env("HF_TOKEN", "hf_test_token"); }, false,
         R::RequiresHfToken},
        {"folder lacking one file", "granite-speech-4-1-2b",
         [](test::TempHome&) { touch_all(analysis_dir("granite-speech-4-1-2b"), {"config.json"}); },
         false, R::RequiresModelDownload},
        {"python model before the runtime", "granite-speech-4-1-2b", granite, true,
         R::RequiresRuntimeInstall},
        {"python model after the runtime", "granite-speech-4-1-2b",
         [&](test::TempHome& home) {
             granite(home);
             install_runtime("\n");
         },
         true, R::Ready},
        {"python model with a stale runtime", "granite-speech-4-1-2b",
         [&](test::TempHome& home) {
             granite(home);
             install_runtime("-older");
         },
         true, R::RequiresRuntimeInstall},
        {"the override changes nothing", "granite-speech-4-1-2b",
         [&](test::TempHome& home) {
             // Pointing the variable at an existing python file does not replace the runtime: the
             // model still asks for the runtime install.
             granite(home);
             const fs::path python = home.root() / "python";
             test::write_file(python, "");
             home.set_env("WIM_DAX_SPEECH_ANALYSIS_PYTHON", python.string());
         },
         true, R::RequiresRuntimeInstall},
        {"mlx model with the marker and a line feed", "mlx-qwen3-asr",
         [&](test::TempHome& home) {
             qwen(home);
             install_mlx_audio(std::string(kMlxAudioRuntimeText) + "\n");
         },
         true, R::Ready},
        {"mlx model with another marker", "mlx-qwen3-asr",
         [&](test::TempHome& home) {
             qwen(home);
             install_mlx_audio("mlx-audio-runtime-older");
         },
         true, R::RequiresRuntimeInstall},
        {"gemma without its runtime", "gemma4-e2b-audio",
         [](test::TempHome&) {
             // All four files are present and the speech-analysis runtime is installed too, yet
             // the model is not ready, because it needs the Gemma environment.
             touch_all(
                 *core::stt_models_dir() / "Gemma" / "google/gemma-4-E2B-it",
                 {"config.json", "model.safetensors", "processor_config.json", "tokenizer.json"});
             install_runtime();
         },
         true, R::RequiresRuntimeInstall},
        {"tessaly folder missing", "onnx-tessaly-diarization",
         [](test::TempHome& home) {
             // The resource folder points to a place that does not exist. The model is then not
             // installed but still reads Ready, as there is no token, download or runtime step for
             // the user to take.
             home.set_env("WIM_DAX_RESOURCE_DIR", (home.root() / "app").string());
         },
         false, R::Ready},
        {"built-in", "no_speaker_labels", [](test::TempHome&) {}, true, R::Ready, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each case keeps files, markers and variables of one case out of the next.
        // It must exist before prepare runs, which writes below it.
        test::TempHome home;
        c.prepare(home);
        const auto refreshed =
            resolve_speech_analysis_model_paths(*find_speech_analysis_model(c.id));
        EXPECT_EQ(refreshed.installed, c.installed);
        EXPECT_EQ(refreshed.readiness, c.readiness)
            << readiness_name(refreshed.readiness) << " for " << c.id;
        EXPECT_EQ(refreshed.local_path.has_value(), c.has_local_path);
        // A storage location is reported for installed models; for a missing one even a known path
        // must not suggest a drive.
        if (!c.installed) {
            EXPECT_EQ(refreshed.storage_location, std::nullopt);
        }
    }
}

TEST(SpeechAnalysisReadiness, MissingFilesAreListedInTableOrder) {
    test::TempHome home;
    const fs::path pyannote = analysis_dir("pyannote-3-1");
    touch_all(pyannote, {"config.yaml"});
    // The config at the top level exists and is left out; the other four follow in the order of
    // the table, not sorted by name, so "segmentation" comes before "embedding".
    EXPECT_EQ(
        missing_speech_analysis_model_files("pyannote-3-1", pyannote),
        (std::vector<std::string>{"segmentation/config.yaml", "segmentation/pytorch_model.bin",
                                  "embedding/config.yaml", "embedding/pytorch_model.bin"}));
    // A missing folder gives this one entry instead of the full list of files.
    EXPECT_EQ(missing_speech_analysis_model_files("pyannote-3-1", home.root() / "nothing"),
              (std::vector<std::string>{"model directory"}));
    // An id without a table of required files has nothing to miss, so the result is empty although
    // the folder passed in is incomplete.
    EXPECT_TRUE(missing_speech_analysis_model_files("whisper-diarization-extra", pyannote).empty());

    const auto refreshed =
        resolve_speech_analysis_model_paths(*find_speech_analysis_model("pyannote-3-1"));
    // The path is filled in for an incomplete folder as well.
    EXPECT_EQ(refreshed.local_path, pyannote.string());
}

TEST(SpeechAnalysisReadiness, ACompleteCopyOnTheExternalDriveReadsExternal) {
    test::TempHome home;
    const fs::path local_root = data_dir() / "models";
    const fs::path drive_root = home.root() / "drive" / "Wim Dax Models";
    // The storage roots outlive this test's home, so the previous ones are kept and put back for
    // the tests that follow.
    const auto saved = core::model_storage_roots();
    core::ModelStorageRoots roots{.local_root = local_root, .active_root = drive_root};
    // Describes the drive as both switched on and plugged in, the state in which models on it can
    // be used.
    roots.status.enabled = true;
    roots.status.connected = true;
    core::store_model_storage_roots(roots);
    // One model lies on the drive and the other in the local folder, so the two lookups must find
    // their files under different roots.
    touch_all(drive_root / "speech-analysis" / "reverb-diarization-v2",
              {"config.yaml", "pytorch_model.bin"});
    touch_all(local_root / "speech-analysis" / "emotion2vec-plus-large",
              {"model.pt", "config.yaml", "configuration.json"});

    const auto reverb =
        resolve_speech_analysis_model_paths(*find_speech_analysis_model("reverb-diarization-v2"));
    const auto emotion =
        resolve_speech_analysis_model_paths(*find_speech_analysis_model("emotion2vec-plus-large"));
    // Restored before the checks and after both lookups, which depend on the changed roots.
    core::store_model_storage_roots(saved);

    EXPECT_TRUE(reverb.installed);
    EXPECT_EQ(reverb.storage_location, models::ModelStorageLocation::External);
    EXPECT_EQ(reverb.local_path,
              (drive_root / "speech-analysis" / "reverb-diarization-v2").string());
    // The local copy is still found and reads Local, although the drive is the active root.
    EXPECT_TRUE(emotion.installed);
    EXPECT_EQ(emotion.storage_location, models::ModelStorageLocation::Local);
}

}  // namespace
}  // namespace wim_dax::speech_analysis
