/*
 * Turns a generation request into a Python command line and hands it to the supervised-child
 * runner, which reports success or an error text. The Stable Audio 3 path picks a model variant
 * from the sound mode and uses the virtual environment of its own runtime folder. The Hugging Face
 * path first checks that the runtime and the weights are there, then resolves interpreter, working
 * folder and script. Both share one environment and one cancel message, and pass on the request's
 * cancel flag.
 */
#include "story_studio/creative_audio/creative_audio_generators.h"

#include <chrono>

#include <fmt/core.h>

#include "story_studio/creative_audio/supervised_child.h"

namespace wim_dax::story_studio::creative_audio {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCancelled = "Sound generation was cancelled.";

// PYTHONUNBUFFERED makes Python write its output at once instead of holding it in a buffer.
// HF_HUB_OFFLINE keeps the Hugging Face libraries to local files, so a generation run does not
// start fetching weights.
std::vector<std::pair<std::string, std::string>> generator_environment() {
    return {{"PYTHONUNBUFFERED", "1"}, {"HF_HUB_OFFLINE", "1"}};
}

}  // namespace

fs::path venv_python_path(const fs::path& dir) {
    return dir / ".venv" / "bin" / "python";
}

std::expected<void, std::string> run_stable_audio3(const fs::path& runtime_dir,
                                                   const GenerationRequest& request) {
    // Ambience shares the effects variant with Sfx. Song and Composition return here, before a
    // process is started.
    std::string_view dit;
    switch (request.mode) {
        case StorySoundMode::Sfx:
        case StorySoundMode::Ambience:
            dit = "sm-sfx";
            break;
        case StorySoundMode::Music:
            dit = "sm-music";
            break;
        case StorySoundMode::Song:
        case StorySoundMode::Composition:
            return std::unexpected(
                std::string("Stable Audio 3 does not support this Studio mode."));
    }
    // The script path is relative, so it resolves only because the working directory is the
    // runtime folder. Each argument is a separate string: a prompt with spaces stays one argument,
    // and 30 seconds becomes "--seconds", "30".
    return run_supervised_child({
        .name = "Stable Audio 3",
        .program = venv_python_path(runtime_dir),
        .arguments = {"scripts/sa3_mlx.py", "--prompt", request.prompt, "--dit", std::string(dit),
                      "--decoder", "same-s", "--seconds", std::to_string(request.seconds),
                      "--steps", "8", "--cfg", "1.0", "--seed", std::to_string(request.seed),
                      "--out", request.output.string()},
        .working_dir = runtime_dir,
        .environment = generator_environment(),
        .poll_interval = std::chrono::milliseconds(150),
        .cancel = request.cancel,
        .cancelled_message = std::string(kCancelled),
    });
}

std::expected<void, std::string> run_hf_text_to_audio(const HfCreativeAudioSpec& spec,
                                                      std::string_view label,
                                                      const fs::path& model_path,
                                                      const GenerationRequest& request) {
    // The runtime is tested before the weights, so when both are missing the message names the
    // runtime. These two tests give the user advice on what to download; the lookups after them
    // pass on their own error text.
    if (!pytorch_runtime_ready()) {
        return std::unexpected(fmt::format(
            "{} is missing the bundled PyTorch runtime. Download it from Creative Audio "
            "Models first.",
            label));
    }
    if (!model_files_present(model_path, spec.required_files)) {
        return std::unexpected(fmt::format(
            "{} is not installed yet. Download it from Creative Audio Models first.", label));
    }
    const auto python = pytorch_runtime_python();
    if (!python) {
        return std::unexpected(python.error());
    }
    const auto working_dir = hf_creative_runtime_dir();
    if (!working_dir) {
        return std::unexpected(working_dir.error());
    }
    const auto script = hf_creative_script_path();
    if (!script) {
        return std::unexpected(script.error());
    }
    // Unlike the Stable Audio 3 run, no mode is refused here: its name goes to the script. The
    // script path comes from its own lookup, not from the working directory.
    return run_supervised_child({
        .name = std::string(label),
        .program = *python,
        .arguments = {script->string(), "--backend",
                      spec.audioldm2_backend ? "audioldm2" : "musicgen", "--prompt", request.prompt,
                      "--mode", std::string(story_sound_mode_name(request.mode)), "--model-dir",
                      model_path.string(), "--seconds", std::to_string(request.seconds), "--seed",
                      std::to_string(request.seed), "--out", request.output.string()},
        .working_dir = *working_dir,
        .environment = generator_environment(),
        .poll_interval = std::chrono::milliseconds(250),
        .cancel = request.cancel,
        .cancelled_message = std::string(kCancelled),
    });
}

}  // namespace wim_dax::story_studio::creative_audio
