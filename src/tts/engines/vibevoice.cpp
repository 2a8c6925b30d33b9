/*
 * Turns one chunk of text into a WAV by running the bridge script as a child process with a work
 * folder of its own. vibevoice_arguments builds the command line, and render_vibevoice runs it and
 * judges the result by stop, exit status and output file, in that order. The WAV is written inside
 * the work folder, so it has to be preserved before that folder is removed.
 */
#include "tts/engines/vibevoice.h"

#include <algorithm>

#include <fmt/core.h>

#include "platform/text/utf8.h"
#include "tts/engines/engine_child.h"
#include "tts/engines/engine_numbers.h"
#include "tts/temp_audio.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDefaultSpeaker = "en-Carter_man";
// Bounds the child's error output quoted in a failure message; the beginning is what is kept.
constexpr std::size_t kErrorChars = 800;

}  // namespace

std::vector<std::string> vibevoice_arguments(std::string_view text, const VibeVoiceAssets& assets,
                                             const std::optional<std::string>& voice_id,
                                             const settings::TtsVoiceTuningSettings& tuning,
                                             const fs::path& output) {
    // One "--text=" argument, so that a chunk beginning with "-" is not read as an option.
    std::vector<std::string> arguments{engine_path_text(assets.bridge_script),
                                       "--model-path",
                                       engine_path_text(assets.model_dir),
                                       "--voices-dir",
                                       engine_path_text(assets.voices_dir),
                                       "--text=" + std::string(text),
                                       "--output",
                                       engine_path_text(output),
                                       "--speaker",
                                       voice_id ? *voice_id : std::string(kDefaultSpeaker)};
    // Without an override the option is left out and the choice stays with the bridge. Values
    // outside the range are pulled to its ends, so 7.5 is passed as 5 and -1 as 0.
    if (const auto cfg = override_number(tuning, "cfg_weight")) {
        arguments.push_back("--cfg-scale");
        arguments.push_back(shortest_float_text(std::clamp(*cfg, 0.0, 5.0)));
    }
    return arguments;
}

std::expected<fs::path, std::string> render_vibevoice(
    std::string_view text, const VibeVoiceAssets& assets,
    const std::optional<std::string>& voice_id, const settings::TtsVoiceTuningSettings& tuning,
    const std::atomic<bool>& stop) {
    // Tested before anything is created, so a stop that is already set costs neither a folder nor
    // a process.
    if (stop.load()) {
        return std::unexpected(std::string(kRenderCancelled));
    }
    const auto work = new_temp_work_dir("vibevoice");
    if (!work) {
        return std::unexpected(
            fmt::format("Failed to create temp VibeVoice dir: {}", work.error()));
    }
    const auto output = *work / "output.wav";
    const auto script_dir = assets.bridge_script.parent_path();
    // The script's folder becomes the child's working directory. A bare name such as "bridge.py"
    // has an empty parent path and is turned down here.
    if (script_dir.empty()) {
        remove_tree_quietly(*work);
        return std::unexpected(
            std::string("VibeVoice bridge script path must have a parent directory."));
    }
    const auto run = run_engine_child(
        {.program = assets.python_path,
         .arguments = vibevoice_arguments(text, assets, voice_id, tuning, output),
         .environment = {{"PYTORCH_MPS_HIGH_WATERMARK_RATIO", "0.0"}, {"PYTHONUNBUFFERED", "1"}},
         .working_dir = script_dir,
         .label = "vibevoice"},
        stop);
    if (!run) {
        remove_tree_quietly(*work);
        return std::unexpected(fmt::format("Failed to spawn VibeVoice bridge: {}", run.error()));
    }
    // Comes before the status test, because a killed child can also carry a failing status and
    // would then be reported as a bridge error instead of a cancellation.
    if (run->stopped) {
        remove_tree_quietly(*work);
        return std::unexpected(std::string(kRenderCancelled));
    }
    if (!is_success(run->status)) {
        remove_tree_quietly(*work);
        return std::unexpected(fmt::format("VibeVoice bridge exited with {}: {}",
                                           run->status.text(),
                                           text::utf8_first_chars(run->errors, kErrorChars)));
    }
    // A successful exit alone does not prove that there is audio. With an error code, exists
    // answers false instead of throwing, so a path that cannot be examined counts as missing too.
    std::error_code error;
    if (!fs::exists(output, error)) {
        remove_tree_quietly(*work);
        return std::unexpected(
            std::string("VibeVoice bridge completed but produced no output file."));
    }
    // Catches a stop that was set after the child had already ended by itself.
    if (stop.load()) {
        remove_tree_quietly(*work);
        return std::unexpected(std::string(kRenderCancelled));
    }
    auto kept = preserve_output(output, "wim-dax-vibevoice");
    if (!kept) {
        return std::unexpected(
            fmt::format("Failed to preserve VibeVoice output: {}", kept.error()));
    }
    remove_tree_quietly(*work);
    return kept;
}

}  // namespace wim_dax::tts
