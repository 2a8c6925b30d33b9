#pragma once

// The model platform's speech services over the speech catalogue.

#include <memory>

#include "tts/catalog/table_tts_manager.h"

namespace wim_dax::tts::sidecar {
class LocalSidecarManager;
}

namespace wim_dax::tts::catalog {

// Where the supervisor of the speech servers is found; it may be made after the platform.
class SidecarLookup {
public:
    virtual ~SidecarLookup() = default;
    // None while the application has registered none.
    virtual std::shared_ptr<sidecar::LocalSidecarManager> local_sidecar() = 0;
};

class SpeechModelPlatform final : public TableTtsManager {
public:
    SpeechModelPlatform(std::shared_ptr<SidecarLookup> sidecar,
                        std::shared_ptr<models::ModelUsageRegistry> usage,
                        models::TtsPackInstaller installer = {});

    // Built afresh at every call, on the caller's thread.
    models::DomainCatalog speech_runtime_catalog(const settings::AppSettings& settings) override;

private:
    std::shared_ptr<SidecarLookup> sidecar_;
};

}  // namespace wim_dax::tts::catalog
