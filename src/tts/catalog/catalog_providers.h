#pragma once

// The provider rows of the speech catalogue: the application's own, and the rule that turns a
// provider of a runtime catalogue into a row.

#include <string_view>
#include <vector>

#include "models/model_platform.h"
#include "settings/settings_types.h"
#include "tts/catalog/runtime_listen_catalog.h"

namespace wim_dax::tts::catalog {

// The runtime of "system_builtin", "sherpa_pack", "local_sidecar_api" or "qwen3_native", which
// their model rows share.
models::RuntimeRequirement builtin_provider_runtime(std::string_view provider_id);

// "<Hugging Face site>/<repository>".
std::string hugging_face_page(std::string_view repo_id);

// "local_sidecar_api" stands third only when `local_sidecar` is set.
std::vector<models::ProviderDescriptor> builtin_tts_providers(const settings::AppSettings& settings,
                                                              bool local_sidecar);

// Capabilities a kept model offers are offered by its provider.
models::ProviderDescriptor runtime_provider_descriptor(
    const RuntimeListenProviderCatalogEntry& entry,
    const std::vector<const RuntimeListenModelCatalogEntry*>& kept_models);

}  // namespace wim_dax::tts::catalog
