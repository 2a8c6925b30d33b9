/*
 * Builds the overview from one copy of the settings: first the synthesis catalogue, then the
 * recognition catalogue with its load failures, then the language models, and last the selection,
 * which reads the finished synthesis rows. Both collections are asked through one helper that
 * obeys local privacy mode, and the synthesis one is fetched on a helper thread while the local
 * catalogue is built. The functions at the end run this work through `run_model_platform_command`;
 * the JSON variant also serialises inside that command.
 */
#include "models/model_platform_overview.h"

#include <fmt/core.h>

#include "models/hf_collection.h"
#include "models/model_commands.h"
#include "models/model_manager.h"
#include "models/speech_services.h"
#include "models/stt_platform_catalog.h"
#include "models/transcription_control.h"
#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "platform/threads/thread.h"
#include "settings/field/local_privacy_mode.h"
#include "settings/field/post_process_models.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/field/post_process_providers.h"
#include "settings/field/selected_llm_model_id.h"
#include "settings/field/selected_llm_provider_id.h"
#include "settings/field/selected_tts_profile_id.h"
#include "settings/field/selected_tts_voice_id.h"
#include "settings/field/tts_default_voice_id.h"
#include "settings/settings_copy.h"
#include "settings/settings_normalization.h"

namespace wim_dax::models {
namespace {

constexpr std::string_view kLogTarget = "models";

// Makes a blank setting absent, so that a fallback can be tested with `!` and the JSON shows null.
// Text that is not blank is returned as it is, untrimmed.
std::optional<std::string> unless_blank(const std::string& text) {
    return text::is_blank(text) ? std::nullopt : std::optional<std::string>(text);
}

// Gives an empty string when the provider has no configured model, which build_llm_catalog reads
// as "no model".
std::string model_of(const settings::AppSettings& settings, const std::string& provider_id) {
    const auto& models = settings::field::post_process_models(settings);
    const auto found = models.find(provider_id);
    return found == models.end() ? std::string() : found->second;
}

// A client supplied with the services takes precedence over the one from hf_collection_client().
HfCollectionClient& collections(const ModelServices& services) {
    return services.collections != nullptr ? *services.collections : hf_collection_client();
}

// Local privacy mode keeps every request on this machine: the collection is not asked, and the
// catalogue lists what is built in and on disk.
std::vector<std::string> collection_repo_ids(const ModelServices& services,
                                             const settings::AppSettings& settings,
                                             const std::string& slug) {
    // Read from the caller's settings copy, so both collections of one overview follow the same
    // answer even if the user switches the mode during the build.
    if (settings::field::local_privacy_mode(settings)) {
        log::info(kLogTarget,
                  "Not asking the model collection '{}' because local privacy mode is on", slug);
        return {};
    }
    return collections(services).fetch_hf_collection_repo_ids(slug);
}

ModelPlatformSelectionState selection_state(const settings::AppSettings& settings,
                                            const ModelManager& manager, const DomainCatalog& tts) {
    // A voice the user selected wins over the default voice. The active synthesis pair is not set
    // here; it is filled from the rows below.
    ModelPlatformSelectionState selection{
        .selected_stt_provider_id = resolve_selected_stt_provider_id(settings, manager),
        .selected_stt_model_id = resolve_selected_stt_model_id(settings),
        .selected_llm_provider_id =
            unless_blank(settings::field::selected_llm_provider_id(settings)),
        .selected_llm_model_id = unless_blank(settings::field::selected_llm_model_id(settings)),
        .selected_tts_provider_id = settings::effective_tts_provider_id(settings),
        .selected_tts_model_id = settings::effective_tts_model_id(settings),
        .selected_tts_voice_id = settings::field::selected_tts_voice_id(settings)
                                     ? settings::field::selected_tts_voice_id(settings)
                                     : settings::field::tts_default_voice_id(settings),
        .selected_tts_profile_id = settings::field::selected_tts_profile_id(settings),
    };
    // The same fallback as in build_llm_catalog, so the provider named here is the one whose row
    // can be marked selected there. If both settings are blank, the value stays absent.
    if (!selection.selected_llm_provider_id) {
        selection.selected_llm_provider_id =
            unless_blank(settings::field::post_process_provider_id(settings));
    }
    // The first active row wins; with none, both active ids stay absent.
    for (const auto& row : tts.models) {
        if (row.active) {
            selection.active_tts_provider_id = row.provider_id;
            selection.active_tts_model_id = row.id;
            break;
        }
    }
    return selection;
}

}  // namespace

DomainCatalog build_tts_platform_catalog(const ModelServices& services,
                                         const settings::AppSettings& settings) {
    // The helper thread writes this list and this thread reads it only after the join, so no lock
    // is needed. The lambda captures by reference, so the function must not return between the
    // spawn and the join.
    std::vector<std::string> repo_ids;
    auto fetch = threads::spawn({.name = "tts-collection"}, [&] {
        repo_ids = collection_repo_ids(services, settings, hf_tts_collection_slug());
    });
    // When the thread could not be started, the fetch runs here instead: the result is the same,
    // only no longer side by side with the catalogue.
    if (!fetch) {
        log::warn(kLogTarget, "Fetching the synthesis collection on its own thread failed: {}",
                  fetch.error());
        repo_ids = collection_repo_ids(services, settings, hf_tts_collection_slug());
    }
    auto catalog = build_speech_runtime_catalog(*services.tts, settings);
    // There is a thread to join only if the spawn succeeded; otherwise `repo_ids` was already
    // filled above.
    if (fetch) {
        fetch->join();
    }
    // Extends the finished catalogue in place, so it needs both the local rows and the complete id
    // list.
    hf_tts_collection_entries(*services.tts, catalog, repo_ids);
    return catalog;
}

// Provider and model fall back separately from the selected ids to the post-processing settings.
// With both selected ids blank, the post-processing provider "a" and its model "m", the choice is
// "a" and "m", and the row "a::m" is selected. Each configured provider yields one provider row
// and one model row, in the order of the settings.
DomainCatalog build_llm_catalog(const settings::AppSettings& settings) {
    const std::string provider_choice =
        text::is_blank(settings::field::selected_llm_provider_id(settings))
            ? settings::field::post_process_provider_id(settings)
            : settings::field::selected_llm_provider_id(settings);
    // Must follow the provider choice, as the fallback looks up the model configured for that
    // provider. A provider has a single row, for its configured model, so a choice that names a
    // different model marks no row.
    const std::string model_choice =
        text::is_blank(settings::field::selected_llm_model_id(settings))
            ? model_of(settings, provider_choice)
            : settings::field::selected_llm_model_id(settings);
    DomainCatalog catalog;
    for (const auto& provider : settings::field::post_process_providers(settings)) {
        const auto& id = provider.id;
        const bool local = settings::is_local_provider(provider);
        // Ollama is the one provider treated apart: its rows are downloadable, and it needs a
        // named model to be runnable.
        const bool ollama = id == "ollama";
        const bool has_base = !text::is_blank(provider.base_url);
        const RuntimeRequirement runtime{.id = id,
                                         .label = fmt::format("{} runtime", provider.label),
                                         .engine_family = id,
                                         .auto_routed = true};
        const CapabilityFlags capabilities{.downloadable = ollama,
                                           .loadable = true,
                                           .local_only = local,
                                           .supports_translation = true,
                                           .supports_instruction_prompt = true};
        // Without a base address the label is a fixed text and the URL is absent, so the label is
        // never used as a link by mistake.
        const std::string source_label = has_base ? provider.base_url : "Managed provider";
        const auto source_url = has_base ? std::optional(provider.base_url) : std::nullopt;
        catalog.providers.push_back({
            .id = id,
            .domain = ModelDomain::Llm,
            .label = provider.label,
            .description = "Configured local or API-backed LLM provider used by Wim Dax for "
                           "language cleanup and related workflows.",
            .source_label = source_label,
            .source_url = source_url,
            .runtime = runtime,
            .available = true,
            .local_only = local,
            .capabilities = capabilities,
        });
        const std::string model = model_of(settings, id);
        // Other providers count as runnable even without a model; their row is then labelled
        // "<provider> Default".
        const bool runnable = !ollama || !text::is_blank(model);
        // The id joins provider and model, so the same model name under two providers gives two
        // ids. Without a model it ends in the separator, as in "ollama::".
        CatalogModelDescriptor row{
            .id = fmt::format("{}::{}", id, model),
            .provider_id = id,
            .domain = ModelDomain::Llm,
            .label = model.empty() ? fmt::format("{} Default", provider.label) : model,
            .description = "Current default model for this provider.",
            .installed = runnable,
            .selected = id == provider_choice && model == model_choice,
            .runnable = runnable,
            .downloadable = ollama,
            .source_label = source_label,
            .source_url = source_url,
            .runtime = runtime,
            .readiness_status = runnable ? "ready" : "missing",
            .capabilities = capabilities,
        };
        // Set after the initialiser because it combines two results: a selected Ollama row without
        // a model is selected but not active.
        row.active = row.selected && runnable;
        if (!runnable) {
            row.readiness_issues.push_back("No Ollama model is selected.");
        }
        catalog.models.push_back(std::move(row));
    }
    return catalog;
}

namespace {

// A model whose file is on disk but failed to load or to run says why on its row.
void mark_load_failures(DomainCatalog& stt, const TranscriptionControl* transcription) {
    // Without a transcription control there are no failures to ask for, and the rows keep the
    // state the catalogue gave them.
    if (transcription == nullptr) {
        return;
    }
    for (auto& row : stt.models) {
        // Asked by row id. The reason goes in front of the issues already listed, so it is read
        // first. `selected` and `installed` keep their values: the user's choice stands and the
        // file is still there.
        if (auto failure = transcription->load_failure(row.id)) {
            row.readiness_status = "failed";
            row.readiness_issues.insert(row.readiness_issues.begin(), std::move(*failure));
            row.active = false;
        }
    }
}

}  // namespace

ModelPlatformOverview build_model_platform_overview(const ModelServices& services) {
    // One copy serves the whole build, so the catalogues and the selection agree even when the
    // settings change meanwhile.
    const auto settings = settings::read_copy(*services.settings);
    ModelPlatformOverview overview;
    overview.tts = build_tts_platform_catalog(services, *settings);
    overview.stt =
        build_stt_catalog(services.models->get_available_models(), *settings, *services.models,
                          collection_repo_ids(services, *settings, hf_stt_collection_slug()));
    // Has to come after the recognition rows exist, since it edits them in place.
    mark_load_failures(overview.stt, services.transcription.get());
    overview.llm = build_llm_catalog(*settings);
    overview.selection = selection_state(*settings, *services.models, overview.tts);
    return overview;
}

std::expected<ModelPlatformOverview, std::string> model_platform_overview_thread(
    const ModelServices& services) {
    // The lambda takes its own copy of the services, so it does not depend on the caller's
    // reference.
    return run_model_platform_command<ModelPlatformOverview>(
        "model-platform-overview",
        [services]() -> std::expected<ModelPlatformOverview, std::string> {
            return build_model_platform_overview(services);
        });
}

std::expected<ModelPlatformOverview, std::string> get_model_platform_overview(
    const ModelServices& services) {
    return model_platform_overview_thread(services);
}

std::expected<std::string, std::string> get_model_platform_overview_json(
    const ModelServices& services) {
    // Builds and serialises within the same command, so the caller receives finished text. Only
    // the serialising step adds a failure here, with a prefix that tells it from failures of the
    // command itself.
    return run_model_platform_command<std::string>(
        "model-platform-json", [services]() -> std::expected<std::string, std::string> {
            auto text = write_model_platform_overview(build_model_platform_overview(services));
            if (!text) {
                return std::unexpected(
                    fmt::format("Failed to serialize model platform overview: {}", text.error()));
            }
            return std::move(*text);
        });
}

}  // namespace wim_dax::models
