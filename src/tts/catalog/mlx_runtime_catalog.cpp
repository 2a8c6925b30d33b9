/*
 * Turns the MLX model table into the provider and model entries of a runtime catalogue. Both
 * public functions walk the table in order: one folds its rows by provider id, the other gives an
 * entry per row that points back to its provider through provider_id. Settings matter to the model
 * entries alone, where they decide which copies count as installed.
 */
#include "tts/catalog/mlx_runtime_catalog.h"

#include <algorithm>
#include <set>
#include <string>

#include <fmt/core.h>

#include "settings/settings_types.h"
#include "tts/engines/mlx_speech.h"

namespace wim_dax::tts::catalog {
namespace {

constexpr std::string_view kMlxRuntimeLabel = "mlx-audio runtime";

// Compares whole ids, case included. A model that is not in the list is reported without inline
// tags, so a new model that reads them has to be added here.
bool reads_inline_tags(std::string_view model_id) {
    constexpr std::string_view kTagged[] = {"dia-1.6b", "bark-small", "breeze-tts-2-4bit",
                                            "breeze-tts-2-bf16"};
    return std::ranges::find(kTagged, model_id) != std::end(kTagged);
}

std::vector<std::string> texts(const std::vector<std::string_view>& views) {
    return {views.begin(), views.end()};
}

}  // namespace

std::vector<RuntimeListenProviderCatalogEntry> mlx_runtime_catalog_providers(
    const std::vector<MlxTtsModel>& table) {
    std::vector<RuntimeListenProviderCatalogEntry> providers;
    // Holds views rather than copies of the ids, which works because the table outlives the set.
    std::set<std::string_view> seen;
    for (const auto& row : table) {
        // insert reports false for an id met before. With provider ids p, q, p the third row is
        // skipped, and its label, licence and engine family have no effect.
        if (!seen.insert(row.provider_id).second) {
            continue;
        }
        const std::string id(row.provider_id);
        const std::string label(row.provider_label);
        providers.push_back({
            .id = id,
            .label = label,
            .description = std::string(row.provider_description),
            .source_label = std::string(kMlxRuntimeLabel),
            .provider = {.id = id,
                         .label = label,
                         .engine_family = std::string(row.engine_family),
                         .supported_platforms = {"darwin"},
                         .license_label =
                             row.license ? std::optional<std::string>(*row.license) : std::nullopt},
        });
    }
    return providers;
}

std::vector<RuntimeListenModelCatalogEntry> mlx_runtime_catalog_models(
    const settings::AppSettings& settings, const std::vector<MlxTtsModel>& table) {
    std::vector<RuntimeListenModelCatalogEntry> models;
    models.reserve(table.size());
    for (const auto& row : table) {
        const bool installed = installed_mlx_models(settings, row).has_value();
        RuntimeListenReadiness readiness{.status = installed ? "ready" : "missing",
                                         .runtime_label = std::string(kMlxRuntimeLabel)};
        // A model that is not installed keeps its place in the list, with status "missing" and
        // this one issue to explain it.
        if (!installed) {
            readiness.issues.push_back(fmt::format(
                "{} is available from Hugging Face but is not installed locally yet.", row.label));
        }
        // readiness is moved into the entry, so its issues have to be complete by now.
        models.push_back({
            .id = std::string(row.model_id),
            .provider_id = std::string(row.provider_id),
            .label = std::string(row.label),
            .description = std::string(row.description),
            .source_label = std::string(kMlxRuntimeLabel),
            .capabilities = {.supports_basic_tts = true,
                             .supports_voice_cloning = row.supports_voice_cloning,
                             .supports_instruction_prompt = row.supports_instruction_prompt,
                             .supports_inline_tags = reads_inline_tags(row.model_id),
                             .supports_streaming = false},
            .readiness = std::move(readiness),
            .supported_languages = texts(row.languages),
        });
    }
    return models;
}

}  // namespace wim_dax::tts::catalog
