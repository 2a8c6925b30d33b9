/*
 * Looks up a repository's speech model in the speech tables, and builds a manager whose runtime
 * catalogue is empty whatever the settings say.
 */
#include "tts/catalog/table_tts_manager.h"

#include <utility>

#include "settings/settings_types.h"
#include "tts/speech_model_tables.h"

namespace wim_dax::tts::catalog {
namespace {

class CatalogueFreeTtsManager final : public TableTtsManager {
public:
    using TableTtsManager::TableTtsManager;
    models::DomainCatalog speech_runtime_catalog(const settings::AppSettings&) override {
        return {};
    }
};

}  // namespace

std::optional<std::string> TableTtsManager::sidecar_model_id_for_repo(
    std::string_view repo_id) const {
    // The qualified name picks the free function. Unqualified, lookup would find this member first
    // and the call would recurse without end.
    return tts::sidecar_model_id_for_repo(repo_id);
}

std::shared_ptr<models::TtsManager> catalogue_free_tts_manager(
    std::shared_ptr<models::ModelUsageRegistry> usage, models::TtsPackInstaller installer) {
    return std::make_shared<CatalogueFreeTtsManager>(std::move(usage), std::move(installer));
}

}  // namespace wim_dax::tts::catalog
