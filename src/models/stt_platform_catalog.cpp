/*
 * Builds the transcription catalogue: one row per model, the engine providers in a fixed order,
 * then further providers for Qwen models and for the verified collection. build_stt_catalog
 * settles the saved selection first, then makes the model rows, and only then the providers,
 * because an engine's availability is read back from the rows. Model rows and collection rows both
 * pass through set_readiness, so one rule decides what is ready, missing or unavailable. Licences
 * come from model_page for rows and engine providers alike. Nothing is kept between calls but a
 * constant table of pages.
 */
#include "models/stt_platform_catalog.h"

#include <algorithm>
#include <array>
#include <map>

#include <fmt/core.h>

#include "models/builtin_speech_asset.h"
#include "models/download_refusal.h"
#include "models/engine_support.h"
#include "models/hf_collection.h"
#include "models/hub_checkpoint_source.h"
#include "models/model_manager.h"
#include "models/model_sources.h"
#include "models/pinned_hub_source.h"
#include "models/speech_services.h"
#include "models/stt_selection.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "settings/field/selected_model.h"
#include "settings/field/selected_stt_model_id.h"
#include "settings/field/selected_stt_provider_id.h"

namespace wim_dax::models {
namespace {

constexpr std::string_view kGithubWebUrl = "https://github.com";

// The views must point at text that lives for the whole program, such as the literals in
// engine_texts; source_url is a string because it is put together at run time.
struct EngineTexts {
    std::string_view provider_label;
    std::string_view source_label;
    std::string_view runtime_label;
    std::optional<std::string> source_url;
    // The engine family the pages know, where the label no longer spells it.
    std::string_view family = {};
};

std::string hub_page(std::string_view repo) {
    return fmt::format("{}/{}", kHuggingFaceWebUrl, repo);
}

std::string github_page(std::string_view repo) {
    return fmt::format("{}/{}", kGithubWebUrl, repo);
}

// There is no default label, so a compiler that warns about unhandled enumerators points here when
// an engine is added. Until it has a case, such an engine gets the texts after the switch.
EngineTexts engine_texts(EngineType engine) {
    switch (engine) {
        case EngineType::Whisper:
            return {"OpenAI Whisper", "OpenAI Whisper / whisper.cpp assets", "Whisper.cpp runtime",
                    github_page("openai/whisper")};
        case EngineType::Parakeet:
            return {"NVIDIA Parakeet", "NVIDIA NeMo / Wim Dax assets", "Parakeet runtime",
                    hub_page("nvidia/parakeet-tdt-0.6b-v3")};
        case EngineType::Moonshine:
            return {"Useful Sensors Moonshine", "Useful Sensors / Wim Dax assets",
                    "Moonshine engine", hub_page("UsefulSensors/moonshine")};
        case EngineType::MoonshineStreaming:
            return {"Useful Sensors Moonshine Streaming", "Useful Sensors / Wim Dax assets",
                    "Moonshine streaming engine", hub_page("UsefulSensors/moonshine")};
        case EngineType::SenseVoice:
            return {"FunAudioLLM SenseVoice", "FunAudioLLM / Wim Dax assets", "SenseVoice engine",
                    hub_page("FunAudioLLM/SenseVoiceSmall")};
        case EngineType::GigaAM:
            return {"Sber GigaAM", "Sber / Wim Dax assets", "GigaAM engine",
                    hub_page("ai-sage/GigaAM-v3")};
        case EngineType::MlxAudioStt:
            return {"MLX Audio Runtime", "mlx-audio", "Shared mlx-audio sidecar",
                    github_page("Blaizzy/mlx-audio")};
        case EngineType::GemmaAudioStt:
            return {"Google Gemma Audio", "Google Gemma 4 / mlx-vlm / Transformers",
                    "Cached Gemma audio sidecar", hub_page("google/gemma-4-E2B-it")};
        case EngineType::HiggsAudioStt:
            return {"Boson AI Higgs Audio", "Boson AI Higgs Audio v3 / Transformers",
                    "Cached Higgs audio sidecar", std::nullopt};
        // Both leave the switch for the shared texts below, the one set that gives `family`:
        // derived from its label, the family would read "openai_whisper_(built_in)".
        case EngineType::AppleSpeech:
        case EngineType::AppleSpeechStreaming:
            break;
    }
    // The built-in recogniser of this build: Whisper Base, pocketsphinx until it is made.
    return {"OpenAI Whisper (built in)", "Whisper Base made by Wim Dax from OpenAI's checkpoint",
            "built-in Whisper (offline)", hub_page("openai/whisper-base"), "apple_speech"};
}

struct ModelPage {
    std::optional<std::string> source_url;
    std::optional<std::string> license_label;
};

// Source page and licence of the models that have their own; the two pages whose account is
// the original maker's own are left out.
const std::map<std::string_view, std::pair<std::string_view, std::string_view>, std::less<>>&
model_pages() {
    // Built once, on the first call, and shared after that; the views point at literals, so they
    // stay valid. Each value is a repository, not a full address, then a licence label; model_page
    // turns an empty one of either into no value.
    static const std::map<std::string_view, std::pair<std::string_view, std::string_view>,
                          std::less<>>
        pages{
            {"breeze-asr", {"", "Apache-2.0"}},
            {"mlx-mega-asr", {"mlx-community/Mega-ASR-8bit", "Apache-2.0"}},
            {"mlx-qwen3-asr", {"mlx-community/Qwen3-ASR-1.7B-8bit", "Apache-2.0"}},
            {"mlx-qwen3-asr-0.6b", {"mlx-community/Qwen3-ASR-0.6B-8bit", "Apache-2.0"}},
            {"moonshine-base", {"UsefulSensors/moonshine", "MIT"}},
            {"mlx-parakeet-v3", {"nvidia/parakeet-tdt-0.6b-v3", "CC-BY-4.0"}},
            {"parakeet-tdt-0.6b-v3", {"nvidia/parakeet-tdt-0.6b-v3", "CC-BY-4.0"}},
            {"parakeet-tdt-0.6b-v2", {"", "CC-BY-4.0"}},
            {"sense-voice-int8", {"FunAudioLLM/SenseVoiceSmall", "SenseVoice model license"}},
            {"gemma4-e2b-audio", {"google/gemma-4-E2B-it", "Apache-2.0"}},
            {"gemma4-e4b-audio", {"google/gemma-4-E4B-it", "Apache-2.0"}},
            {"gemma4-e2b-audio-mlx", {"mlx-community/gemma-4-e2b-it-4bit", "Apache-2.0"}},
            {"gigaam-v3-e2e-ctc", {"ai-sage/GigaAM-v3", "MIT"}},
            {"mlx-fireredasr2-aed", {"mlx-community/FireRedASR2-AED-mlx", "Apache-2.0"}},
            {"mlx-voxtral-mini-3b", {"mlx-community/Voxtral-Mini-3B-2507-bf16", "Apache-2.0"}},
            {"mlx-voxtral-mini-4b-realtime",
             {"mlx-community/Voxtral-Mini-4B-Realtime-2602-4bit", "Apache-2.0"}},
            {"mlx-vibevoice-asr-bf16", {"mlx-community/VibeVoice-ASR-bf16", "MIT"}},
            {"mlx-whisper-large-v3-turbo", {"mlx-community/whisper-large-v3-turbo-asr-fp16", ""}},
            {"mlx-distil-whisper-large-v3", {"distil-whisper/distil-large-v3", "MIT"}},
            {"mlx-nemotron-asr-streaming-0.6b",
             {"mlx-community/nemotron-3.5-asr-streaming-0.6b", "NVIDIA Open Model License"}},
            {"moonshine-tiny-streaming-en", {"UsefulSensors/moonshine-streaming", "MIT"}},
            {"moonshine-small-streaming-en", {"UsefulSensors/moonshine-streaming", "MIT"}},
            {"moonshine-medium-streaming-en", {"UsefulSensors/moonshine-streaming", "MIT"}},
        };
    return pages;
}

std::optional<std::string> non_empty(std::string_view text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

ModelPage model_page(const ModelInfo& model) {
    // An entry in the table ends the search even where it lacks a page or a licence, so the rules
    // below never fill its gaps.
    if (const auto found = model_pages().find(model.id); found != model_pages().end()) {
        const auto& [repo, license] = found->second;
        return {repo.empty() ? std::nullopt : std::optional(hub_page(repo)), non_empty(license)};
    }
    if (model.id == "apple-speech-analyzer" || model.id == "apple-speech-progressive") {
        return {hub_page(speech_asset_source().checkpoint.repo_id), "Apache-2.0"};
    }
    // Being a known checkpoint is not enough: the address the model is fetched from must be the
    // pinned page too. A Whisper model that has a checkpoint but another address falls to the next
    // rule and is credited to whisper.cpp.
    if (const auto* hub = hub_checkpoint_source(model.id);
        hub != nullptr && model.url == pinned_hub_page_url(hub->checkpoint)) {
        return {hub_page(hub->checkpoint.repo_id), "Apache-2.0"};
    }
    if (model.engine_type == EngineType::Whisper) {
        return {hub_page("ggerganov/whisper.cpp"), "MIT"};
    }
    return {};
}

// The order in which engine providers are listed. build_stt_catalog walks this list, so an engine
// whose id is not in it gets no provider from that loop. A new id needs the array size raised as
// well, or the code does not compile.
constexpr std::array<std::string_view, 9> kProviderOrder{
    "stt_mlx_audio",    "stt_gemma_audio", "stt_whisper",
    "stt_parakeet",     "stt_moonshine",   "stt_moonshine_streaming",
    "stt_apple_speech", "stt_sensevoice",  "stt_gigaam"};

bool is_streaming(EngineType engine) {
    return engine == EngineType::MoonshineStreaming || engine == EngineType::AppleSpeechStreaming;
}

// The loop strips a repeated prefix too: "stt_stt_x" and "stt_x" both give "x". The 4 is the
// length of "stt_".
std::string engine_family(std::string_view provider) {
    while (provider.starts_with("stt_")) {
        provider.remove_prefix(4);
    }
    return std::string(provider);
}

// Only spaces are replaced: "NVIDIA Parakeet" gives "nvidia_parakeet", while engine_family makes
// "parakeet" of "stt_parakeet", so a provider and its rows can name different families.
std::string provider_family(std::string_view label) {
    std::string family = text::to_lower_ascii(label);
    std::ranges::replace(family, ' ', '_');
    return family;
}

// The saved choice, settled once per catalogue. A model row counts as selected only when both
// values are present; a collection row needs just the model.
struct Selection {
    std::optional<std::string> provider;
    std::optional<std::string> model;
};

// A model that cannot run here is "unavailable" with the reason, whatever lies on disk; so is
// one that is not on disk and offers no source to fetch it from.
void set_readiness(CatalogModelDescriptor& row, const ModelInfo& model, const ModelManager& manager,
                   const std::string& missing_issue) {
    // Stays empty while the model is ready or a download could make it so; once set, it decides
    // both the status and the issue text.
    std::optional<std::string> unavailable;
    if (const auto reason = stt_model_unavailable_reason(model, manager.apple_speech_available())) {
        unavailable = std::string(*reason);
    }
    // The && skips the look at the files for a model that cannot run here. The missing source is
    // asked about only after that look, so a model already on disk is ready even with no address
    // to fetch it from.
    const bool runnable = !unavailable && is_stt_model_ready(model, manager);
    if (!runnable && !unavailable) {
        unavailable = missing_source_reason(model);
    }
    // `installed` follows `runnable`, not the disk: files of a model that cannot run here leave it
    // false.
    row.runnable = runnable;
    row.installed = runnable;
    row.readiness_status = unavailable ? "unavailable" : runnable ? "ready" : "missing";
    if (!runnable) {
        row.readiness_issues.push_back(unavailable.value_or(missing_issue));
    }
    // Reads row.selected, so callers set that before they call; a selected model that is not ready
    // is not active.
    row.active = row.selected && runnable;
}

// A row whose file comes from whisper.cpp's repository says so before anyone clicks: the hub does
// not serve the checkpoint the program would make it from.
std::string missing_issue(const ModelInfo& model) {
    const auto sentence =
        fmt::format("{} is listed in Wim Dax but not downloaded yet.", model.name);
    if (!model.url || !model.url->starts_with(kDefaultWhisperBaseUrl)) {
        return sentence;
    }
    return fmt::format(
        "{} Its file comes from ggerganov/whisper.cpp, not from OpenAI's own "
        "repositories.",
        sentence);
}

CatalogModelDescriptor model_row(const ModelInfo& model, const ModelManager& manager,
                                 const Selection& selection) {
    // Engine and shown provider are kept apart: stt_provider_for_model may place the row under
    // another provider such as "stt_qwen", while runtime.id keeps the engine's id.
    const std::string engine_provider(provider_id(model.engine_type));
    const auto texts = engine_texts(model.engine_type);
    const auto page = model_page(model);
    CatalogModelDescriptor row{
        .id = model.id,
        .provider_id = stt_provider_for_model(model, engine_provider),
        .label = model.name,
        .description = model.description,
        .downloadable = model.url.has_value(),
        .source_label = std::string(texts.source_label),
        .source_url = page.source_url,
        .runtime = {.id = engine_provider,
                    .label = std::string(texts.runtime_label),
                    .engine_family = engine_family(engine_provider),
                    .auto_routed = true},
        .license_label = page.license_label,
        .supported_languages = model.supported_languages,
        .capabilities = {.downloadable = model.url.has_value(),
                         .loadable = true,
                         .local_only = true,
                         .supports_translation = model.supports_translation,
                         .supports_streaming = is_streaming(model.engine_type)},
        .storage_location = model.storage_location,
    };
    if (row.provider_id == "stt_qwen") {
        row.runtime.label = "Alibaba Qwen";
    }
    // The saved provider is compared with the engine's id, not with row.provider_id, so a row
    // listed under "stt_qwen" is selected through the engine that runs it.
    row.selected = selection.provider && selection.model &&
                   *selection.provider == engine_provider && *selection.model == model.id;
    set_readiness(row, model, manager, missing_issue(model));
    return row;
}

// The first model of the engine speaks for all of them: licence, download and translation support
// come from it, so the order of the model list shows in the provider. `available` is left to
// build_stt_catalog, which has the rows.
ProviderDescriptor engine_provider_row(std::string_view id, const ModelInfo& first) {
    const auto texts = engine_texts(first.engine_type);
    return {
        .id = std::string(id),
        .label = std::string(texts.provider_label),
        .description = fmt::format("{} models are downloaded through Wim Dax-managed assets and "
                                   "auto-routed to the correct transcription runtime.",
                                   texts.provider_label),
        .source_label = std::string(texts.source_label),
        .source_url = texts.source_url,
        .runtime = {.id = std::string(id),
                    .label = std::string(texts.runtime_label),
                    .engine_family = texts.family.empty() ? provider_family(texts.provider_label)
                                                          : std::string(texts.family),
                    .auto_routed = true},
        .license_label = stt_model_license_label(first),
        .capabilities = {.downloadable = first.url.has_value(),
                         .loadable = true,
                         .local_only = true,
                         .supports_translation = first.supports_translation,
                         .supports_streaming = is_streaming(first.engine_type)},
    };
}

ProviderDescriptor qwen_provider() {
    return {
        .id = "stt_qwen",
        .label = "Alibaba Qwen ASR",
        .description =
            "Qwen speech recognition models served through the shared local "
            "transcription runtime.",
        .source_label = "Alibaba Cloud / Qwen",
        .source_url = hub_page("Qwen"),
        .runtime = {.id = "stt_mlx_audio",
                    .label = "Shared mlx-audio sidecar",
                    .engine_family = "qwen_asr",
                    .auto_routed = true},
        .license_label = "Apache-2.0",
        .capabilities = {.downloadable = true, .loadable = true, .local_only = true},
    };
}

// The id must equal the provider_id that hf_stt_collection_entry writes, as rows and provider are
// joined by that text.
ProviderDescriptor verified_collection_provider() {
    return {
        .id = "stt_hf_verified",
        .label = "Hugging Face STT Verified",
        .description =
            "Auto-synced STT aliases from your verified Hugging Face collection, mapped "
            "to installable local Whisper assets.",
        .source_label = "Hugging Face collection",
        .source_url =
            fmt::format("{}/collections/{}", kHuggingFaceWebUrl, hf_stt_collection_slug()),
        .runtime = {.id = "stt_hf_verified",
                    .label = "Whisper engine",
                    .engine_family = "huggingface_stt",
                    .auto_routed = true},
        .license_label = std::nullopt,
        .capabilities = {.downloadable = true,
                         .loadable = true,
                         .local_only = true,
                         .supports_translation = true},
    };
}

std::optional<CatalogModelDescriptor> hf_stt_collection_entry(
    const std::string& repo, const std::map<std::string, const ModelInfo*, std::less<>>& by_id,
    const ModelManager& manager, const std::optional<std::string>& selected_model) {
    // A repository without an alias, or whose alias is not in the model list, gives no row, so the
    // collection may hold repositories that have no local model behind them.
    const auto alias = stt_collection_alias(repo);
    if (!alias) {
        return std::nullopt;
    }
    const auto found = by_id.find(*alias);
    if (found == by_id.end()) {
        return std::nullopt;
    }
    const ModelInfo& model = *found->second;
    // The prefix keeps this id apart from that of the mapped model, which has a row of its own:
    // "owner/name" becomes "hf_stt::owner/name". Two repositories with the same alias give two
    // rows for one model.
    CatalogModelDescriptor row{
        .id = "hf_stt::" + repo,
        .provider_id = "stt_hf_verified",
        .label = gguf_repo_label(repo),
        .description = fmt::format("Collection alias mapped to local model '{}'.", model.name),
        .downloadable = model.url.has_value(),
        .source_label = "Hugging Face collection",
        .source_url = hub_page(repo),
        .runtime = {.id = "stt_hf_verified",
                    .label = "Whisper engine",
                    .engine_family = "whisper",
                    .auto_routed = true},
        .license_label = stt_model_license_label(model),
        .supported_languages = model.supported_languages,
        .capabilities = {.downloadable = model.url.has_value(),
                         .loadable = true,
                         .local_only = true,
                         .supports_translation = model.supports_translation},
        .storage_location = model.storage_location,
    };
    // Only the model is compared, so this row and the model's own row can both be selected. An
    // unset choice equals no id.
    row.selected = selected_model == model.id;
    set_readiness(row, model, manager,
                  fmt::format("{} is available from the mapped local Whisper asset and will "
                              "download on selection.",
                              model.name));
    return row;
}

// A provider is offered while one of its rows can run here once its files are present.
bool offers_runnable_rows(const DomainCatalog& catalog, std::string_view provider) {
    // The runtime is matched too, so an engine's provider stays on offer when its only usable rows
    // are listed under another one. Rows marked "missing" count, since a download can make them
    // run.
    return std::ranges::any_of(catalog.models, [&](const CatalogModelDescriptor& row) {
        return (row.provider_id == provider || row.runtime.id == provider) &&
               row.readiness_status != "unavailable";
    });
}

}  // namespace

std::optional<std::string> resolve_selected_stt_provider_id(const settings::AppSettings& settings,
                                                            const ModelManager& manager) {
    // Trimming serves the test alone: a saved id goes back as stored, and one made of blanks
    // counts as unset. After that the engine of the selected model decides, and when that model is
    // not found there is no provider.
    if (!text::trim(settings::field::selected_stt_provider_id(settings)).empty()) {
        return settings::field::selected_stt_provider_id(settings);
    }
    if (const auto model = manager.get_model_info(settings::field::selected_model(settings))) {
        return std::string(provider_id(model->engine_type));
    }
    return std::nullopt;
}

std::optional<std::string> resolve_selected_stt_model_id(const settings::AppSettings& settings) {
    // selected_stt_model_id wins over selected_model, and a blank value is passed over: "  " and
    // "small" give "small". The loop holds addresses, so both accessors must return references
    // into the settings, not temporaries.
    for (const auto* id : {&settings::field::selected_stt_model_id(settings),
                           &settings::field::selected_model(settings)}) {
        if (!text::trim(*id).empty()) {
            return *id;
        }
    }
    return std::nullopt;
}

std::optional<std::string> stt_model_license_label(const ModelInfo& model) {
    return model_page(model).license_label;
}

DomainCatalog build_stt_catalog(const std::vector<ModelInfo>& models,
                                const settings::AppSettings& settings, const ModelManager& manager,
                                const std::vector<std::string>& collection_repo_ids) {
    const Selection selection{resolve_selected_stt_provider_id(settings, manager),
                              resolve_selected_stt_model_id(settings)};
    DomainCatalog catalog;
    for (const auto& model : models) {
        catalog.models.push_back(model_row(model, manager, selection));
    }
    for (const auto id : kProviderOrder) {
        const auto first = std::ranges::find_if(
            models, [&](const ModelInfo& model) { return provider_id(model.engine_type) == id; });
        // An engine without a model in the list gets no provider. The availability test comes last
        // and reads the rows added above, so those must be complete by now.
        if (first != models.end()) {
            catalog.providers.push_back(engine_provider_row(id, *first));
            catalog.providers.back().available = offers_runnable_rows(catalog, id);
        }
    }
    // kProviderOrder has no "stt_qwen", so its provider is added here, and only when a row was
    // placed under it.
    if (std::ranges::any_of(catalog.models,
                            [](const auto& row) { return row.provider_id == "stt_qwen"; })) {
        catalog.providers.push_back(qwen_provider());
        catalog.providers.back().available = offers_runnable_rows(catalog, "stt_qwen");
    }
    std::map<std::string, const ModelInfo*, std::less<>> by_id;
    // emplace keeps the first of two models with the same id. The pointers lead into `models`,
    // which is not changed here, and they are used no longer than this call.
    for (const auto& model : models) {
        by_id.emplace(model.id, &model);
    }
    // Gathered apart first, so that a collection without a single mapped repository adds no
    // provider. Of repositories A, B and C where only B maps to a listed model, one row and the
    // provider are added.
    std::vector<CatalogModelDescriptor> collection_rows;
    for (const auto& repo : collection_repo_ids) {
        if (auto row = hf_stt_collection_entry(repo, by_id, manager, selection.model)) {
            collection_rows.push_back(std::move(*row));
        }
    }
    if (!collection_rows.empty()) {
        catalog.providers.push_back(verified_collection_provider());
        std::ranges::move(collection_rows, std::back_inserter(catalog.models));
    }
    return catalog;
}

}  // namespace wim_dax::models
