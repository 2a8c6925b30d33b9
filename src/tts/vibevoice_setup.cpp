#include "tts/vibevoice_setup.h"

#include <fmt/core.h>

#include "core/storage/storage_paths.h"
#include "platform/text/utf8.h"
#include "settings/settings_types.h"
#include "tts/runtime_location.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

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
                        text::utf8_lossy(checkout->string())));
    }
    const auto model_dir = core::vibevoice_store_dir();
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

}  // namespace wim_dax::tts
