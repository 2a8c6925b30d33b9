/*
 * Keeps one process-wide speech asset behind a mutex and gives callers shared pointers of their
 * own, so an asset that is replaced lives on until its last user lets go.
 */
#include "platform/native_bridge/speech_asset.h"

#include <mutex>

namespace wim_dax::platform::native_bridge {
namespace {

std::mutex& asset_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<SpeechAsset>& asset_slot() {
    static std::shared_ptr<SpeechAsset> asset;
    return asset;
}

}  // namespace

void install_speech_asset(std::shared_ptr<SpeechAsset> asset) {
    std::lock_guard lock(asset_mutex());
    asset_slot() = std::move(asset);
}

std::shared_ptr<SpeechAsset> installed_speech_asset() {
    std::lock_guard lock(asset_mutex());
    return asset_slot();
}

std::shared_ptr<SpeechAsset> speech_asset_for(std::string_view locale) {
    auto asset = installed_speech_asset();
    // The asset is questioned outside the lock, through this call's own pointer, so a slow answer
    // does not block an install.
    if (asset && asset->ready() && asset->serves(locale)) {
        return asset;
    }
    return nullptr;
}

}  // namespace wim_dax::platform::native_bridge
