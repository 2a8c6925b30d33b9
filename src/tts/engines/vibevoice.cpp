#include "tts/engines/vibevoice.h"

#include <algorithm>

#include <fmt/core.h>

#include "app/storage/storage_paths.h"
#include "platform/text/utf8.h"
#include "tts/engine_checks.h"
#include "tts/engines/engine_child.h"
#include "tts/engines/engine_numbers.h"
#include "tts/runtime/runtime_location.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDefaultSpeaker = "en-Carter_man";
constexpr std::size_t kErrorChars = 800;
constexpr std::string_view kNotReady =
    "VibeVoice is not ready: need "
    "models/tts/store/vibevoice/{config.json,model.safetensors,preprocessor_config.json}, "
    "speech-runtime/vibevoice_bridge.py, vendor voice .pt presets, and `pip install -e "
    "speech-runtime/vendor/VibeVoice[streamingtts]`.";

}  // namespace

std::expected<VibeVoiceAssets, std::string> vibevoice_requirements(
    const settings::AppSettings& settings) {
    const auto checkout = find_speech_runtime_checkout(settings);
    if (!checkout) {
        return std::unexpected(std::string(
            "VibeVoice requires the speech-runtime checkout (with vibevoice_bridge.py) \u2014 "
            "install it or set speech_runtime_path in settings."));
    }
    const auto python = runtime_python_path(*checkout);
    if (!python) {
        return std::unexpected(
            fmt::format("VibeVoice requires a Python venv inside the speech runtime at {}.",
                        engine_path_text(*checkout)));
    }
    const auto model_dir = app::vibevoice_store_dir();
    if (!model_dir) {
        return std::unexpected(std::string(kNotReady));
    }
    VibeVoiceAssets assets{
        .model_dir = *model_dir,
        .python_path = *python,
        .bridge_script = *checkout / "vibevoice_bridge.py",
        .voices_dir = *checkout / "vendor" / "VibeVoice" / "demo" / "voices" / "streaming_model"};
    std::error_code error;
    for (const auto& needed :
         {assets.model_dir / "config.json", assets.model_dir / "model.safetensors",
          assets.model_dir / "preprocessor_config.json", assets.bridge_script}) {
        if (!fs::exists(needed, error)) {
            return std::unexpected(std::string(kNotReady));
        }
    }
    if (!fs::is_directory(assets.voices_dir, error)) {
        return std::unexpected(std::string(kNotReady));
    }
    return assets;
}

std::expected<TtsEngineKind, std::string> vibevoice_engine_status(
    const settings::AppSettings& settings, bool experimental_enabled) {
    if (auto status = vibevoice_model_status(experimental_enabled); !status) {
        return status;
    }
    if (auto prepared = vibevoice_requirements(settings); !prepared) {
        return std::unexpected(std::move(prepared.error()));
    }
    return TtsEngineKind::VibeVoice;
}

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
    if (stop.load()) {
        return std::unexpected(std::string(kRenderCancelled));
    }
    const auto work = make_work_dir("vibevoice");
    if (!work) {
        return std::unexpected(
            fmt::format("Failed to create temp VibeVoice dir: {}", work.error()));
    }
    const auto output = *work / "output.wav";
    const auto script_dir = assets.bridge_script.parent_path();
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
    std::error_code error;
    if (!fs::exists(output, error)) {
        remove_tree_quietly(*work);
        return std::unexpected(
            std::string("VibeVoice bridge completed but produced no output file."));
    }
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
