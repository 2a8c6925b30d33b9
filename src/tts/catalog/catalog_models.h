#pragma once

// The model rows of the speech catalogue: the application's own, the rule that turns a model of
// a runtime catalogue into a row, and the storage each installed model's files lie on.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/model_platform.h"
#include "settings/settings_types.h"
#include "tts/catalog/runtime_listen_catalog.h"
#include "tts/speech_model_tables.h"

namespace wim_dax::tts::catalog {

struct CatalogSelection {
    std::string provider_id;
    std::optional<std::string> model_id;  // none: no row is selected
    bool selects(std::string_view provider, std::string_view model) const {
        return model_id && provider == provider_id && model == *model_id;
    }
};

std::vector<models::CatalogModelDescriptor> builtin_tts_models(
    const settings::AppSettings& settings, const CatalogSelection& selection, bool local_sidecar);

models::CatalogModelDescriptor runtime_model_descriptor(const RuntimeListenModelCatalogEntry& entry,
                                                        const models::ProviderDescriptor& provider,
                                                        const CatalogSelection& selection);

void assign_catalog_storage_locations(const settings::AppSettings& settings,
                                      std::vector<models::CatalogModelDescriptor>& models);

// The first place in the store (or its counterpart on the model drive) that holds the model's
// files; the secondary folder is not looked at.
std::optional<std::filesystem::path> installed_runtime_model_dir(
    const settings::AppSettings& settings, const SidecarTtsModel& model);

}  // namespace wim_dax::tts::catalog
