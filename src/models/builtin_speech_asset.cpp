#include "models/builtin_speech_asset.h"

#include <cstdlib>

#include "core/storage/storage_paths.h"

namespace wim_dax::models {

namespace fs = std::filesystem;

SpeechAssetPlaces speech_asset_places(const fs::path& resource_dir,
                                      const fs::path& stt_models_dir) {
    return {.shared = resource_dir / "resources" / "models" / "speech" / kSpeechAssetFile,
            .own = stt_models_dir.parent_path() / "speech" / kSpeechAssetFile};
}

const WhisperHubSource& speech_asset_source() {
    return *whisper_hub_source(kSpeechAssetModelId);
}

bool speech_asset_wanted() {
    const char* choice = std::getenv("WIM_DAX_BUILTIN_RECOGNISER");
    return choice == nullptr || std::string_view(choice) != "pocketsphinx";
}

std::optional<fs::path> ready_speech_asset(const SpeechAssetPlaces& places) {
    for (const auto& file : {places.shared, places.own}) {
        if (!file.empty() && core::path_is_usable(file)) {
            return file;
        }
    }
    return std::nullopt;
}

}  // namespace wim_dax::models
