#pragma once

// The runtime catalogue of the mlx-audio back end, built from the MLX model table without
// asking any server.

#include <vector>

#include "settings/settings_types.h"
#include "tts/catalog/runtime_listen_catalog.h"
#include "tts/speech_model_tables.h"

namespace wim_dax::tts::catalog {

// One entry per provider, in the order of its first row, with that row's licence.
std::vector<RuntimeListenProviderCatalogEntry> mlx_runtime_catalog_providers(
    const std::vector<MlxTtsModel>& table);

// One entry per row, ready when an installed copy is found.
std::vector<RuntimeListenModelCatalogEntry> mlx_runtime_catalog_models(
    const settings::AppSettings& settings, const std::vector<MlxTtsModel>& table);

}  // namespace wim_dax::tts::catalog
