#pragma once

// The speech domain of the model overview: the application's own providers and models merged
// with the runtime catalogue (the local speech runtime's answer, or the MLX table for the
// mlx-audio back end), with the selection, readiness and storage of every row.

#include <string_view>
#include <vector>

#include "models/model_platform.h"
#include "settings/settings_types.h"

namespace wim_dax::tts::sidecar {
class LocalSidecarManager;
}

namespace wim_dax::tts::catalog {

// Runtime providers are kept when they list this system among their platforms.
inline constexpr std::string_view kThisPlatform = "linux";

// Never fails. With the local speech runtime it may start the runtime (through `sidecar`) and
// asks it for its catalogue for at most 5 s; without a sidecar manager it only asks.
models::DomainCatalog build_speech_runtime_catalog(sidecar::LocalSidecarManager* sidecar,
                                                   const settings::AppSettings& settings,
                                                   std::string_view platform = kThisPlatform);

// One row per (id, provider) pair, in first-seen place: a later row replaces it when it comes
// from the runtime, or when it is installed and the earlier one is not.
std::vector<models::CatalogModelDescriptor> merge_duplicate_models(
    std::vector<models::CatalogModelDescriptor> rows);

}  // namespace wim_dax::tts::catalog
