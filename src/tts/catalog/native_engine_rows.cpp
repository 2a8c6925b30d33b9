/*
 * Supplies the provider rows of two native engines, each filled in by engine_row and marked
 * available when that engine's status check returns a value. The checks run on every call, so the
 * rows reflect the settings passed in at that moment.
 */
#include "tts/catalog/native_engine_rows.h"

#include <string>

#include "models/hf_collection.h"
#include "settings/settings_types.h"
#include "tts/engine_checks.h"

namespace wim_dax::tts {
namespace {

models::ProviderDescriptor engine_row(std::string id, std::string label, std::string description,
                                      std::string source_label, std::string runtime_label,
                                      std::string_view repo, std::string license, bool available) {
    // id is copied into three fields, the row's id, the runtime's id and its engine family, so it
    // must not be moved like the other texts: a move at the first use could leave the later two
    // empty.
    return {.id = id,
            .domain = models::ModelDomain::Tts,
            .source_kind = models::CatalogSourceKind::Builtin,
            .label = std::move(label),
            .description = std::move(description),
            .source_label = std::move(source_label),
            .source_url = std::string(models::kHuggingFaceWebUrl) + "/" + std::string(repo),
            .runtime = {.id = id,
                        .label = std::move(runtime_label),
                        .engine_family = id,
                        .auto_routed = true},
            .available = available,
            .local_only = true,
            .license_label = std::move(license),
            .capabilities = {.downloadable = true, .loadable = true, .local_only = true}};
}

}  // namespace

std::vector<models::ProviderDescriptor> native_engine_provider_rows(
    const settings::AppSettings& settings, bool experimental_enabled) {
    // Both rows are returned whatever the checks say; a failed check clears the available flag and
    // its reason is dropped. The experimental switch reaches the vibevoice check alone, so turning
    // it off does not touch lfm_audio_gguf.
    return {
        engine_row("lfm_audio_gguf", "LFM Audio (GGUF)",
                   "Liquid LFM2.5-Audio 1.5B running through the bundled native llama-liquid-audio "
                   "runner.",
                   "Wim Dax model assets", "LFM Audio native runner", "LiquidAI/LFM2.5-Audio-1.5B",
                   "LFM Open License v1.0", lfm_audio_engine_status(settings).has_value()),
        engine_row("vibevoice", "VibeVoice (Experimental)",
                   "Microsoft VibeVoice-Realtime 0.5B via PyTorch bridge. Research license — "
                   "enable Labs to use.",
                   "Research-licensed model", "VibeVoice Python bridge",
                   "microsoft/VibeVoice-Realtime-0.5B", "Research-only",
                   vibevoice_model_status(settings, experimental_enabled).has_value()),
    };
}

}  // namespace wim_dax::tts
