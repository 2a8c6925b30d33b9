/*
 * Builds the provider rows of the speech catalogue. builtin_tts_providers joins three groups in a
 * fixed order: rows spelled out here through builtin_row, one row per model family from
 * family_rows, and the rows of the native engines. The fixed rows get their runtime from
 * builtin_provider_runtime by provider id, so an id has to be spelled the same in both places. A
 * provider of a runtime catalogue goes through runtime_provider_descriptor instead, which derives
 * several capability flags from the models handed in with it. No state is kept between calls.
 */
#include "tts/catalog/catalog_providers.h"

#include <algorithm>
#include <string>

#include <fmt/core.h>

#include "models/hf_collection.h"
#include "models/service_endpoints.h"
#include "settings/field/experimental_enabled.h"
#include "settings/field/local_privacy_mode.h"
#include "tts/catalog/native_engine_rows.h"
#include "tts/speech_model_tables.h"
#include "tts/speech_runtime_url.h"

namespace wim_dax::tts::catalog {
namespace {

using models::CapabilityFlags;
using models::ProviderDescriptor;

// The id both names the row and picks its runtime. An id that builtin_provider_runtime does not
// know raises no error and leaves a default runtime, so a new fixed row needs an entry in that
// table too.
ProviderDescriptor builtin_row(std::string_view id, std::string_view label,
                               std::string_view description, std::string_view source_label,
                               std::optional<std::string> source_url,
                               std::optional<std::string> license, CapabilityFlags capabilities,
                               bool available) {
    return {.id = std::string(id),
            .domain = models::ModelDomain::Tts,
            .source_kind = models::CatalogSourceKind::Builtin,
            .label = std::string(label),
            .description = std::string(description),
            .source_label = std::string(source_label),
            .source_url = std::move(source_url),
            .runtime = builtin_provider_runtime(id),
            .available = available,
            .local_only = true,
            .license_label = std::move(license),
            .capabilities = capabilities};
}

std::optional<std::string> optional_text(std::optional<std::string_view> text) {
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// One row per family of the runtime model table, from its first row and the flags of all.
std::vector<ProviderDescriptor> family_rows() {
    std::vector<ProviderDescriptor> rows;
    for (const auto& model : sidecar_tts_model_table()) {
        // Families keep the order of their first appearance. For models of families a, b, a where
        // only the third supports voice cloning, the result is two rows: a with the first model's
        // label and cloning on, then b with it off.
        auto row = std::ranges::find(rows, model.family, &ProviderDescriptor::id);
        if (row == rows.end()) {
            rows.push_back({
                .id = std::string(model.family),
                .domain = models::ModelDomain::Tts,
                .source_kind = models::CatalogSourceKind::Builtin,
                .label = std::string(model.label),
                .description = fmt::format(
                    "{} Managed by Wim Dax and served through the bundled Speech runtime.",
                    model.description),
                .source_label = "Wim Dax managed runtime",
                .source_url =
                    model.repo_id ? std::optional(hugging_face_page(*model.repo_id)) : std::nullopt,
                .runtime = {.id = fmt::format("managed_{}", model.family),
                            .label = "Speech runtime",
                            .engine_family = std::string(model.engine_family),
                            .auto_routed = true},
                .available = true,
                .local_only = true,
                .license_label = optional_text(model.license),
                .capabilities = {.downloadable = true, .loadable = true, .local_only = true},
            });
            // push_back may have moved the storage, and row held the old end in any case, so the
            // iterator is taken again before it is used.
            row = rows.end() - 1;
        }
        // A newly added row passes through here as well, since its initialiser leaves these three
        // flags out. The flags are switched on but never off, so the order of a family's later
        // models does not matter.
        auto& flags = row->capabilities;
        flags.supports_voice_cloning = flags.supports_voice_cloning || model.supports_voice_cloning;
        flags.supports_instruction_prompt =
            flags.supports_instruction_prompt || model.supports_instruction_prompt;
        flags.supports_inline_tags = flags.supports_inline_tags || model.supports_inline_tags;
    }
    return rows;
}

}  // namespace

std::string hugging_face_page(std::string_view repo_id) {
    return fmt::format("{}/{}", models::kHuggingFaceWebUrl, repo_id);
}

models::RuntimeRequirement builtin_provider_runtime(std::string_view provider_id) {
    struct Runtime {
        std::string_view provider, id, label, engine_family;
    };
    constexpr Runtime kRuntimes[] = {
        {"system_builtin", "system_tts", "OS speech runtime", "system"},
        {"sherpa_pack", "sherpa_onnx", "Sherpa ONNX offline runtime", "sherpa_onnx"},
        {"local_sidecar_api", "local_sidecar_api", "Local speech API runtime", "sidecar"},
        {"qwen3_native", "qwen3_native", "Qwen3 native runtime", "qwen3"},
    };
    for (const auto& runtime : kRuntimes) {
        if (runtime.provider == provider_id) {
            return {.id = std::string(runtime.id),
                    .label = std::string(runtime.label),
                    .engine_family = std::string(runtime.engine_family),
                    .auto_routed = true};
        }
    }
    // An unknown id is answered with a default requirement, not an error, so a caller that must
    // tell the cases apart has to look at the fields.
    return {};
}

std::vector<ProviderDescriptor> builtin_tts_providers(const settings::AppSettings& settings,
                                                      bool local_sidecar) {
    const CapabilityFlags loadable{.loadable = true, .local_only = true};
    const CapabilityFlags downloadable{.downloadable = true, .loadable = true, .local_only = true};
    std::vector<ProviderDescriptor> rows;
    rows.push_back(
        builtin_row("system_builtin", "System Built-In",
                    "Use platform speech synthesis and choose from installed system voices.",
                    "Platform runtime", std::nullopt, std::nullopt, loadable, true));
    rows.push_back(
        builtin_row("sherpa_pack", "Sherpa Pack",
                    "Use Wim Dax-managed offline voice packs with automatic local runtime routing.",
                    "Wim Dax curated assets",
                    models::github_web_url() + "/k2-fsa/sherpa-onnx/releases/tag/tts-models",
                    "Sherpa ONNX model assets", downloadable, true));
    // This row shifts what follows: qwen3_native is at index 3 with it and at index 2 without, so
    // a fixed index does not identify a provider.
    if (local_sidecar) {
        // The row is listed even when the privacy check yields no value; it is then marked
        // unavailable.
        rows.push_back(builtin_row(
            "local_sidecar_api", "Local Sidecar API",
            "Route speech to a local OpenAI-compatible speech endpoint managed outside the app.",
            "User-managed local endpoint", std::nullopt, std::nullopt, loadable,
            check_sidecar_url_privacy(settings::field::local_privacy_mode(settings)).has_value()));
    }
    rows.push_back(
        builtin_row("qwen3_native", "Qwen3 Native",
                    "Native Qwen3 runtime with preset voices, instructions, and cloning support.",
                    "Provider-hosted model weights",
                    hugging_face_page("Qwen/Qwen3-TTS-12Hz-0.6B-Base"), "Apache-2.0",
                    {.downloadable = true,
                     .loadable = true,
                     .local_only = true,
                     .supports_streaming = true,
                     .supports_voice_cloning = true,
                     .supports_instruction_prompt = true},
                    true));
    // Ids are not compared across the groups, so a family named like one of the fixed rows would
    // appear as a second row with the same id.
    for (auto& row : family_rows()) {
        rows.push_back(std::move(row));
    }
    // The experimental setting goes in as an argument and affects availability, not the number of
    // rows.
    for (auto& row :
         native_engine_provider_rows(settings, settings::field::experimental_enabled(settings))) {
        rows.push_back(std::move(row));
    }
    return rows;
}

// Expects kept_models to hold non-null pointers to models of this provider; neither is checked
// here. With an empty list the four flags taken from the models are false, while the row is still
// marked available.
ProviderDescriptor runtime_provider_descriptor(
    const RuntimeListenProviderCatalogEntry& entry,
    const std::vector<const RuntimeListenModelCatalogEntry*>& kept_models) {
    const auto offered = [&](bool RuntimeListenCapabilities::*flag) {
        return std::ranges::any_of(kept_models, [&](const RuntimeListenModelCatalogEntry* model) {
            return model->capabilities.*flag;
        });
    };
    const auto& definition = entry.provider;
    // The row's id and label come from the entry, those of its runtime from the nested provider
    // definition: a definition id of "x" gives the runtime id "runtime_x". Whether it is
    // downloadable depends on the provider id alone, not on the models.
    return {
        .id = entry.id,
        .domain = models::ModelDomain::Tts,
        .source_kind = models::CatalogSourceKind::Runtime,
        .label = entry.label,
        .description = entry.description,
        .source_label = entry.source_label,
        .source_url = std::nullopt,
        .runtime = {.id = fmt::format("runtime_{}", definition.id),
                    .label = fmt::format("{} runtime", definition.label),
                    .engine_family = definition.engine_family,
                    .auto_routed = true},
        .available = true,
        .local_only = true,
        .license_label = definition.license_label,
        .capabilities =
            {.downloadable = is_mlx_tts_provider(entry.id),
             .loadable = true,
             .local_only = true,
             .supports_translation = false,
             .supports_streaming = offered(&RuntimeListenCapabilities::supports_streaming),
             .supports_voice_cloning = offered(&RuntimeListenCapabilities::supports_voice_cloning),
             .supports_instruction_prompt =
                 offered(&RuntimeListenCapabilities::supports_instruction_prompt),
             .supports_inline_tags = offered(&RuntimeListenCapabilities::supports_inline_tags)},
    };
}

}  // namespace wim_dax::tts::catalog
