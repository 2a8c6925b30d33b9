#include "tts/tts_manager.h"

#include <filesystem>
#include <system_error>

#include "platform/logging/log.h"
#include "tts/speech_store.h"

namespace wim_dax::tts {

std::shared_ptr<TtsManager> init_tts_store(const settings::AppSettings& settings) {
    const auto store = tts_model_store_dir(settings);
    if (!store) {
        log::warn("tts", "Failed to resolve the speech store folder: {}", store.error());
    } else if (std::error_code error;
               !std::filesystem::create_directories(*store, error) && error) {
        log::warn("tts", "Failed to create the speech store folder {}: {}", store->string(),
                  error.message());
    }
    return std::make_shared<TtsManager>();
}

}  // namespace wim_dax::tts
