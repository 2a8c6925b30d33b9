#pragma once

// The model platform's speech services as the speech tables answer them: the built-in runtime
// or MLX model a repository holds. Every speech manager of the platform stands on it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "models/speech_services.h"

namespace wim_dax::tts::catalog {

class TableTtsManager : public models::TtsManager {
public:
    using models::TtsManager::TtsManager;

    std::optional<std::string> sidecar_model_id_for_repo(std::string_view repo_id) const override;
};

// A manager without synthesis engines: its catalogue has no providers and no rows.
std::shared_ptr<models::TtsManager> catalogue_free_tts_manager(
    std::shared_ptr<models::ModelUsageRegistry> usage, models::TtsPackInstaller installer = {});

}  // namespace wim_dax::tts::catalog
