/*
 * Connects the model platform to the speech catalogue by looking up the current sidecar manager
 * and building the catalogue with it.
 */
#include "tts/catalog/speech_model_platform.h"

#include "settings/settings_types.h"
#include "tts/catalog/speech_catalog.h"
#include "tts/sidecar/sidecar_manager.h"

namespace wim_dax::tts::catalog {

SpeechModelPlatform::SpeechModelPlatform(std::shared_ptr<SidecarLookup> sidecar,
                                         std::shared_ptr<models::ModelUsageRegistry> usage,
                                         models::TtsPackInstaller installer)
    : TableTtsManager(std::move(usage), std::move(installer)), sidecar_(std::move(sidecar)) {}

models::DomainCatalog SpeechModelPlatform::speech_runtime_catalog(
    const settings::AppSettings& settings) {
    // The shared pointer keeps the manager alive during the build. It is null without a lookup or
    // a registered manager.
    const auto sidecar = sidecar_ ? sidecar_->local_sidecar() : nullptr;
    return build_speech_runtime_catalog(sidecar.get(), settings);
}

}  // namespace wim_dax::tts::catalog
