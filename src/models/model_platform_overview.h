#pragma once

// Assembling the model platform overview from the settings, the recognition catalogue, the
// synthesis catalogue, the configured language-model providers and the verified collections.

#include <expected>
#include <string>

#include "models/model_platform.h"
#include "models/model_services.h"
#include "settings/settings_types.h"

namespace wim_dax::models {

// The language-model domain, from the configured post-processing providers.
DomainCatalog build_llm_catalog(const settings::AppSettings& settings);

// The synthesis catalogue with the rows of the verified synthesis collection, the two fetched
// side by side. Needs `tts` of the services; never fails.
DomainCatalog build_tts_platform_catalog(const ModelServices& services,
                                         const settings::AppSettings& settings);

// Needs `settings`, `models` and `tts` of the services; never fails.
ModelPlatformOverview build_model_platform_overview(const ModelServices& services);

// The overview on the command thread "model-platform-overview".
std::expected<ModelPlatformOverview, std::string> model_platform_overview_thread(
    const ModelServices& services);

// The commands: the overview as a record, and the same as compact JSON text.
std::expected<ModelPlatformOverview, std::string> get_model_platform_overview(
    const ModelServices& services);
std::expected<std::string, std::string> get_model_platform_overview_json(
    const ModelServices& services);

}  // namespace wim_dax::models
