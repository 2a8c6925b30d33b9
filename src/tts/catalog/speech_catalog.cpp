/*
 * Builds the speech catalogue by laying the runtime's providers and models over the built-in rows.
 * The runtime's part comes from a table for the MLX back end and from an HTTP request otherwise;
 * when it cannot be had, the built-in rows stand alone. The selection is settled before any model
 * row is made, because the rows are built with it. Providers are merged before models, since a
 * runtime model needs the finished row of its provider. Duplicate models are merged last, followed
 * by the storage locations.
 */
#include "tts/catalog/speech_catalog.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <map>
#include <set>
#include <string>

#include "platform/http/http_client.h"
#include "platform/log/log.h"
#include "platform/text/unicode_case.h"
#include "settings/settings_normalization.h"
#include "settings/settings_types.h"
#include "tts/catalog/catalog_models.h"
#include "tts/catalog/catalog_providers.h"
#include "tts/catalog/mlx_runtime_catalog.h"
#include "tts/catalog/runtime_listen_catalog.h"
#include "tts/sidecar/sidecar_manager.h"
#include "tts/speech_runtime_url.h"

namespace wim_dax::tts::catalog {
namespace {

using models::CatalogModelDescriptor;
using models::ProviderDescriptor;

constexpr std::string_view kLogTarget = "wim_dax::tts";
constexpr auto kCatalogRequestLimit = std::chrono::seconds(5);

// Every failure is silent: the catalogue then holds the built-in rows only.
std::optional<RuntimeListenCatalogResponse> request_runtime_catalog() {
    const auto url = speech_runtime_url("listen/catalog");
    if (!url) {
        return std::nullopt;
    }
    // Built per call: the runtime's address may change between calls.
    const http::Client client({.total_timeout = kCatalogRequestLimit, .use_proxy = false});
    auto response = client.send({.method = "GET", .url = *url});
    // Only 400 to 599 count as a refusal. Any other status goes on to the parser, so a 204 with an
    // empty body fails there instead.
    if (!response || (response->status() >= 400 && response->status() <= 599)) {
        return std::nullopt;
    }
    auto body = response->read_all();
    if (!body) {
        return std::nullopt;
    }
    auto catalog = parse_runtime_listen_catalog(*body);
    if (!catalog) {
        return std::nullopt;
    }
    return std::move(*catalog);
}

// The MLX branch returns without starting a server or sending a request. Otherwise the start
// attempt comes first, so that the request can find a running server.
std::optional<RuntimeListenCatalogResponse> runtime_catalog(sidecar::LocalSidecarManager* sidecar,
                                                            const settings::AppSettings& settings) {
    if (sidecar && sidecar->speech_backend() == stt::SpeechBackend::MlxAudio) {
        return RuntimeListenCatalogResponse{
            .providers = mlx_runtime_catalog_providers(mlx_tts_model_table()),
            .models = mlx_runtime_catalog_models(settings, mlx_tts_model_table()),
        };
    }
    if (sidecar) {
        // A start attempt that throws is a failed worker: no request follows.
        try {
            // A reported failure is only logged and the request still follows, so a runtime that
            // answers anyway is still used.
            if (auto started = sidecar->try_ensure_backend(); !started) {
                log::warn(kLogTarget, "Speech runtime sidecar catalog auto-start failed: {}",
                          started.error());
            }
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return request_runtime_catalog();
}

// Only the exact text "1" switches it on; an unset variable, "true" or "01" leaves it off.
bool local_sidecar_enabled() {
    const char* flag = std::getenv("WIM_DAX_ENABLE_LOCAL_SIDECAR_API");
    return flag && std::string_view(flag) == "1";
}

// Starts from the settings and lets the runtime override them only when the chosen provider is one
// the runtime serves. With a built-in provider chosen, a selection in the runtime's answer is
// ignored.
CatalogSelection selection_of(const settings::AppSettings& settings,
                              const std::optional<RuntimeListenCatalogResponse>& runtime) {
    CatalogSelection selection{effective_tts_provider_id(settings),
                               effective_tts_model_id(settings)};
    const bool served_by_runtime =
        selection.provider_id == "local_sidecar_api" ||
        (runtime && std::ranges::any_of(runtime->providers, [&](const auto& provider) {
             return provider.id == selection.provider_id;
         }));
    if (!served_by_runtime) {
        return selection;
    }
    // The two ids are replaced independently: an answer that names only a model keeps the provider
    // from the settings.
    if (runtime && runtime->selection.selected_provider_id) {
        selection.provider_id = *runtime->selection.selected_provider_id;
    }
    if (runtime && runtime->selection.selected_model_id) {
        selection.model_id = runtime->selection.selected_model_id;
    }
    return selection;
}

// Both sides are lowered, so "Linux" in the answer matches "linux".
bool lists_platform(const RuntimeListenProviderDefinition& definition, std::string_view platform) {
    const std::string wanted = text::to_lower_ascii(platform);
    return std::ranges::any_of(definition.supported_platforms, [&](const std::string& name) {
        return text::to_lower_ascii(name) == wanted;
    });
}

// Runtime providers replace a built-in row of the same id in its place, else follow.
void add_runtime_providers(std::vector<ProviderDescriptor>& providers,
                           const RuntimeListenCatalogResponse& runtime,
                           const std::vector<const RuntimeListenModelCatalogEntry*>& kept,
                           std::string_view platform) {
    // Views into the strings of the runtime's models, which must outlive this function's use of
    // them.
    std::set<std::string_view> named;
    for (const auto* model : kept) {
        named.insert(model->provider_id);
    }
    for (const auto& entry : runtime.providers) {
        // With no kept model at all, the platform alone decides. Otherwise a provider also needs a
        // kept model: if the only kept models belong to "a", provider "b" gets no row.
        if (!lists_platform(entry.provider, platform) ||
            (!named.empty() && !named.contains(entry.id))) {
            continue;
        }
        std::vector<const RuntimeListenModelCatalogEntry*> own;
        std::ranges::copy_if(kept, std::back_inserter(own),
                             [&](const auto* model) { return model->provider_id == entry.id; });
        auto row = runtime_provider_descriptor(entry, own);
        // The search also covers rows added earlier in this loop, so of two runtime entries with
        // the same id the later one wins, in the place of the first.
        const auto same = std::ranges::find(providers, row.id, &ProviderDescriptor::id);
        if (same != providers.end()) {
            *same = std::move(row);
        } else {
            providers.push_back(std::move(row));
        }
    }
}

}  // namespace

models::DomainCatalog build_speech_runtime_catalog(sidecar::LocalSidecarManager* sidecar,
                                                   const settings::AppSettings& settings,
                                                   std::string_view platform) {
    const auto runtime = runtime_catalog(sidecar, settings);
    const auto selection = selection_of(settings, runtime);
    const bool runtime_models_exist = runtime && !runtime->models.empty();
    // One listed model is enough to turn the flag off, even one without basic speech that is
    // filtered out below.
    const bool local_sidecar = local_sidecar_enabled() && !runtime_models_exist;

    models::DomainCatalog catalog{builtin_tts_providers(settings, local_sidecar),
                                  builtin_tts_models(settings, selection, local_sidecar)};
    if (runtime) {
        // Pointers into `runtime`, which is const and lives until the function returns, so they
        // stay valid.
        std::vector<const RuntimeListenModelCatalogEntry*> kept;
        for (const auto& model : runtime->models) {
            if (model.capabilities.supports_basic_tts) {
                kept.push_back(&model);
            }
        }
        add_runtime_providers(catalog.providers, *runtime, kept, platform);
        // Filled only after add_runtime_providers is done: the map points into catalog.providers,
        // and a later push_back there could move the rows. Appending to catalog.models does not
        // disturb it.
        std::map<std::string_view, const ProviderDescriptor*> runtime_providers;
        for (const auto& provider : catalog.providers) {
            if (provider.source_kind == models::CatalogSourceKind::Runtime) {
                runtime_providers.emplace(provider.id, &provider);
            }
        }
        for (const auto* model : kept) {
            const auto provider = runtime_providers.find(model->provider_id);
            // A model whose provider got no runtime row, for instance because it does not list
            // this platform, is dropped silently.
            if (provider != runtime_providers.end()) {
                catalog.models.push_back(
                    runtime_model_descriptor(*model, *provider->second, selection));
            }
        }
    }
    // Runtime rows were appended after the built-in ones, so for the same id and provider the
    // runtime's row is the later one and replaces the built-in row.
    catalog.models = merge_duplicate_models(std::move(catalog.models));
    assign_catalog_storage_locations(settings, catalog.models);
    return catalog;
}

// `places` maps each pair to an index in `kept`; indexes stay right while the vector grows, where
// pointers would not.
std::vector<CatalogModelDescriptor> merge_duplicate_models(
    std::vector<CatalogModelDescriptor> rows) {
    std::vector<CatalogModelDescriptor> kept;
    std::map<std::pair<std::string, std::string>, std::size_t> places;
    for (auto& row : rows) {
        // kept.size() is the index a new row is about to get. For a known pair try_emplace changes
        // nothing and returns the earlier index. The key holds copies of the ids, so the row can
        // be moved afterwards.
        const auto [place, fresh] = places.try_emplace({row.id, row.provider_id}, kept.size());
        if (fresh) {
            kept.push_back(std::move(row));
            continue;
        }
        auto& earlier = kept[place->second];
        // Two built-in rows that are both installed leave the earlier one; a runtime row wins even
        // over an installed one.
        if (row.source_kind == models::CatalogSourceKind::Runtime ||
            (!earlier.installed && row.installed)) {
            earlier = std::move(row);
        }
    }
    return kept;
}

}  // namespace wim_dax::tts::catalog
