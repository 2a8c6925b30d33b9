#include "tts/packs/qwen3_native_models.h"

#include <string>
#include <system_error>

#include "app/storage/storage_paths.h"
#include "tts/packs/voice_packs.h"

namespace wim_dax::tts {

namespace fs = std::filesystem;

const std::vector<Qwen3NativeModel>& qwen3_native_models() {
    static const std::vector<Qwen3NativeModel> models = {
        {.id = "qwen3-0.6b-base",
         .label = "Qwen3 0.6B Base",
         .locale = "mul",
         .repo_id = "Qwen/Qwen3-TTS-12Hz-0.6B-Base"}};
    return models;
}

std::optional<fs::path> installed_qwen3_models(const Qwen3NativeModel& model) {
    if (auto pack = installed_tts_pack_dirs(model.id)) {
        return pack;
    }
    for (const auto* folder : {"resources/tts-packs/qwen3", "resources/tts/qwen3"}) {
        const auto bundled = app::resolve_resource_path(folder);
        std::error_code error;
        if (bundled && fs::is_directory(*bundled, error) &&
            fs::exists(*bundled / "config.json", error) &&
            fs::exists(*bundled / "speech_tokenizer", error)) {
            return *bundled;
        }
    }
    return std::nullopt;
}

std::vector<VoiceInfo> qwen3_native_model_catalog() {
    std::vector<VoiceInfo> voices;
    for (const auto& model : qwen3_native_models()) {
        if (installed_qwen3_models(model)) {
            voices.push_back({.id = std::string(model.id),
                              .label = std::string(model.label),
                              .locale = std::string(model.locale),
                              .engine = TtsEngineKind::Qwen3Native,
                              .installed = true,
                              .available = true});
        }
    }
    return voices;
}

}  // namespace wim_dax::tts
