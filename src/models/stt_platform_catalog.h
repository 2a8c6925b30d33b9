#pragma once

// The recognition domain of the model platform overview: one provider per engine family that
// has a catalogue model, one row per catalogue model and the rows of the verified collection.

#include <optional>
#include <string>
#include <vector>

#include "models/model_info.h"
#include "models/model_platform.h"
#include "settings/settings_types.h"

namespace wim_dax::models {

class ModelManager;

// `selected_stt_provider_id` when not blank, else the engine provider of `selected_model`.
std::optional<std::string> resolve_selected_stt_provider_id(const settings::AppSettings& settings,
                                                            const ModelManager& manager);
// `selected_stt_model_id` when not blank, else `selected_model` when not blank.
std::optional<std::string> resolve_selected_stt_model_id(const settings::AppSettings& settings);

std::optional<std::string> stt_model_license_label(const ModelInfo& model);

// `models` in the manager's order; `collection_repo_ids` from the verified collection.
DomainCatalog build_stt_catalog(const std::vector<ModelInfo>& models,
                                const settings::AppSettings& settings, const ModelManager& manager,
                                const std::vector<std::string>& collection_repo_ids);

}  // namespace wim_dax::models
