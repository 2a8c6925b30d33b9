/*
 * Builds the speech model rows of the catalog: what each model is, whether its files are here,
 * whether it can run and what blocks it. Built-in rows come from fixed tables and checks on disk,
 * while runtime rows translate what a running engine reports about itself. A row function fills in
 * the identity first, then selection and readiness, and may at the end overrule the result by
 * marking the row unavailable. Storage locations are added in a separate pass over finished rows,
 * because that pass relies on `installed` and the ids.
 */
#include "tts/catalog/catalog_models.h"

#include <algorithm>

#include <fmt/core.h>

#include "core/storage/model_storage_roots.h"
#include "core/storage/storage_paths.h"
#include "models/archive_extraction.h"
#include "models/external_model_storage.h"
#include "settings/field/experimental_enabled.h"
#include "settings/field/local_privacy_mode.h"
#include "tts/catalog/builtin_style_controls.h"
#include "tts/catalog/catalog_providers.h"
#include "tts/catalog/runtime_model_presence.h"
#include "tts/catalog/style_controls.h"
#include "tts/engine_checks.h"
#include "tts/engines/mlx_speech.h"
#include "tts/packs/qwen3_native_models.h"
#include "tts/packs/speech_runtime_install.h"
#include "tts/packs/voice_packs.h"
#include "tts/runtime_location.h"
#include "tts/speech_runtime_url.h"
#include "tts/speech_store.h"

namespace wim_dax::tts::catalog {
namespace {

namespace fs = std::filesystem;
using models::CapabilityFlags;
using models::CatalogModelDescriptor;
using models::TtsExpressivenessMode;

// For rows that have nothing to fetch, or that switch downloading on themselves, as the VibeVoice
// row does.
constexpr CapabilityFlags kLoadable{.loadable = true, .local_only = true};
constexpr CapabilityFlags kDownloadable{.downloadable = true, .loadable = true, .local_only = true};

std::optional<std::string> optional_text(std::optional<std::string_view> text) {
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// Only `text` is folded to lower case, so `word` must be given in lower case: "Ready" matches
// "ready", but a `word` of "Ready" would match nothing. Letters outside ASCII are compared as they
// are.
bool same_ascii_word(std::string_view text, std::string_view word) {
    return text.size() == word.size() && std::ranges::equal(text, word, [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
           });
}

// The mode hangs on one exact id, "expressiveness". The built-in lists contain no control with
// that id, and "exaggeration" does not count, so rows using them come out Unsupported; controls
// described by an engine can make a row Native.
TtsExpressivenessMode expressiveness_of(
    const std::vector<models::TtsAdvancedControlDescriptor>& controls) {
    return std::ranges::any_of(controls,
                               [](const auto& control) { return control.id == "expressiveness"; })
               ? TtsExpressivenessMode::Native
               : TtsExpressivenessMode::Unsupported;
}

// Sets just the identity of a row. Runtime, capabilities, selection and readiness are up to the
// caller.
CatalogModelDescriptor builtin_row(std::string_view id, std::string_view provider,
                                   std::string_view label, std::string description,
                                   std::string_view source_label) {
    return {.id = std::string(id),
            .provider_id = std::string(provider),
            .domain = models::ModelDomain::Tts,
            .source_kind = models::CatalogSourceKind::Builtin,
            .label = std::string(label),
            .description = std::move(description),
            .source_label = std::string(source_label)};
}

// Installed, runnable and active as one; "ready" or "missing" with `issue` in the way.
void set_readiness(CatalogModelDescriptor& row, bool installed, bool selected, std::string issue) {
    // `row.selected` is not touched, so callers set it themselves and pass it in. A selected model
    // that is missing stays selected but is not active, which lets the choice survive until the
    // files arrive.
    row.installed = installed;
    row.runnable = installed;
    row.active = selected && installed;
    row.readiness_status = installed ? "ready" : "missing";
    if (!installed) {
        row.readiness_issues.push_back(std::move(issue));
    }
}

// Said before any click: a row that cannot be had or run here is offered neither for download
// nor for use, and says why.
void mark_unavailable(CatalogModelDescriptor& row, std::string reason) {
    // Has to run after `set_readiness`, whose values it overrides; the other way round the row
    // would be offered again. `installed` and `selected` keep their values, so files on disk are
    // still reported as installed and still get a storage location.
    row.downloadable = false;
    row.capabilities.downloadable = false;
    row.runnable = false;
    row.active = false;
    row.readiness_status = "unavailable";
    // The list is replaced, not extended, so an earlier "available to download" message does not
    // stand beside the reason why it is unavailable.
    row.readiness_issues = {std::move(reason)};
}

CatalogModelDescriptor system_row(const CatalogSelection& selection) {
    auto row = builtin_row("system-default", "system_builtin", "System Voices",
                           "Uses the operating system voice inventory.", "Platform runtime");
    row.runtime = builtin_provider_runtime("system_builtin");
    row.capabilities = kLoadable;
    row.delivery_support = provider_delivery_support("system_builtin");
    // There are no files to look for, so the row counts as installed and runnable without a check,
    // and active simply follows the selection.
    row.installed = true;
    row.runnable = true;
    row.selected = selection.selects(row.provider_id, row.id);
    row.active = row.selected;
    row.readiness_status = "ready";
    return row;
}

CatalogModelDescriptor local_sidecar_row(const settings::AppSettings& settings,
                                         const CatalogSelection& selection) {
    auto row = builtin_row(
        "local-sidecar-default", "local_sidecar_api", "OpenAI-Compatible Speech API",
        "Routes synthesis to the configured local speech endpoint.", "User-managed local endpoint");
    row.runtime = builtin_provider_runtime("local_sidecar_api");
    row.capabilities = kLoadable;
    row.delivery_support = provider_delivery_support("local_sidecar_api");
    row.installed = true;
    // Just the success of the privacy check is used; its error text is dropped. `runnable` is the
    // one field of this row that reflects the result.
    row.runnable =
        check_sidecar_url_privacy(settings::field::local_privacy_mode(settings)).has_value();
    row.selected = selection.selects(row.provider_id, row.id);
    // Selected is active even while privacy blocks the endpoint.
    row.active = row.selected;
    row.readiness_status = "ready";
    return row;
}

// `runtime_missing` says why the Speech runtime, which a download brings, cannot be had here.
CatalogModelDescriptor runtime_table_row(const settings::AppSettings& settings,
                                         const SidecarTtsModel& model,
                                         const CatalogSelection& selection,
                                         const std::optional<std::string>& runtime_missing) {
    auto row = builtin_row(model.id, model.family, model.label, std::string(model.description),
                           "Wim Dax model assets");
    row.source_url =
        model.repo_id ? std::optional(hugging_face_page(*model.repo_id)) : std::nullopt;
    row.runtime = {.id = fmt::format("managed_{}", model.family),
                   .label = "Speech runtime",
                   .engine_family = std::string(model.engine_family),
                   .auto_routed = true};
    row.license_label = optional_text(model.license);
    row.locale = std::string(model.language);
    row.supported_languages = {model.languages.begin(), model.languages.end()};
    // The main folder is tried first, through `installed_runtime_model_dir`, and the secondary
    // folder only when that finds no complete model. The secondary folder counts when the model's
    // files are present directly in it.
    bool installed = installed_runtime_model_dir(settings, model).has_value();
    if (!installed) {
        const auto secondary = runtime_model_dir_in_store(settings, model.secondary_folder);
        installed = secondary && runtime_model_files_present(model.id, *secondary);
    }
    row.selected = selection.selects(row.provider_id, row.id);
    set_readiness(row, installed, row.selected,
                  fmt::format("{} is available to download and Wim Dax will install the required "
                              "Speech runtime automatically.",
                              model.label));
    // Stays true for an installed model too, unless the check at the end marks the row
    // unavailable.
    row.downloadable = true;
    row.capabilities = kDownloadable;
    row.capabilities.supports_voice_cloning = model.supports_voice_cloning;
    row.capabilities.supports_inline_tags = model.supports_inline_tags;
    auto controls = builtin_model_style_controls(model.family, model.id);
    // The order inside the braces matters: initializers in a braced list are evaluated from left
    // to right, so `expressiveness_of` reads the controls before the move empties them.
    row.delivery_support = {expressiveness_of(controls), std::move(controls)};
    // Files already here run in a checkout of the runtime as well as in an installed one.
    if (runtime_missing && (!installed || !find_speech_runtime_checkout(settings))) {
        mark_unavailable(row, fmt::format("{} is not available here: it runs in the Speech "
                                          "runtime, which this build cannot install. {}",
                                          model.label, *runtime_missing));
    }
    return row;
}

CatalogModelDescriptor lfm_row(const settings::AppSettings& settings,
                               const CatalogSelection& selection) {
    auto row =
        builtin_row("lfm2-5-audio-1-5b-q4-0", "lfm_audio_gguf", "LFM2.5 Audio 1.5B (Q4_0 GGUF)",
                    "Quantized Liquid Audio model running through a native CLI runner.",
                    "Wim Dax model assets");
    row.runtime = {.id = "lfm_audio_gguf",
                   .label = "LFM Audio native runner",
                   .engine_family = "lfm_audio_gguf",
                   .auto_routed = true};
    row.source_url = hugging_face_page("LiquidAI/LFM2.5-Audio-1.5B");
    row.license_label = "LFM Open License v1.0";
    row.locale = "en";
    row.supported_languages = {"en"};
    // `provider_delivery_support` has no case for this id, so the row gets the Unsupported mode
    // and an empty control list.
    row.delivery_support = provider_delivery_support("lfm_audio_gguf");
    row.capabilities = kDownloadable;
    row.downloadable = true;
    const auto files = lfm_audio_model_files(settings);
    row.selected = selection.selects(row.provider_id, row.id);
    // `files` is tested first because it may be empty; the status check dereferences it and must
    // not run then. No file set means not installed.
    const bool installed = files && lfm_audio_install_status(*files);
    set_readiness(row, installed, row.selected,
                  "Download the LFM2.5 Audio GGUF assets from Hugging Face to install the Q4_0 "
                  "model and its Linux runner.");
    // The runner digest matters just for a download still to come. An installed model keeps its
    // ready state even when no digest is configured.
    if (!installed && !lfm_runner_digest()) {
        mark_unavailable(row, "No verified LFM2.5 Audio runner is configured for this system.");
    }
    return row;
}

bool holds_safetensors(const fs::path& folder) {
    std::error_code error;
    // The overload with an error code does not throw, so a folder that cannot be read counts as
    // one without weights. `error` is read after the call because && evaluates its left side
    // first.
    return fs::exists(folder / "model.safetensors", error) && !error;
}

// The VibeVoice folder where its weights are: where `resolve_model_path` puts it, else itself.
std::optional<fs::path> vibevoice_weights_dir() {
    const auto dir = core::vibevoice_store_dir();
    if (!dir) {
        return std::nullopt;
    }
    const auto resolved = core::resolve_model_path(*dir);
    const fs::path folder = resolved ? resolved->first : *dir;
    // The test is made on the resolved folder, so a folder that exists but lacks the weights file
    // gives none. This result decides both whether the row is installed and where its files are
    // said to be.
    return holds_safetensors(folder) ? std::optional(folder) : std::nullopt;
}

CatalogModelDescriptor vibevoice_row(const settings::AppSettings& settings,
                                     const CatalogSelection& selection) {
    auto row = builtin_row("vibevoice-realtime-0-5b", "vibevoice", "VibeVoice Realtime 0.5B",
                           "Research-only VibeVoice. Requires Labs flag and a Python venv with "
                           "torch + transformers + soundfile.",
                           "Research-licensed model");
    row.runtime = {.id = "vibevoice",
                   .label = "VibeVoice Python bridge",
                   .engine_family = "vibevoice",
                   .auto_routed = true};
    row.source_url = hugging_face_page("microsoft/VibeVoice-Realtime-0.5B");
    row.license_label = "Research-only";
    row.delivery_support = provider_delivery_support("vibevoice");
    // Two separate facts drive this row: `present` means the weights are on disk, `ok` that the
    // whole status check passed. `set_readiness` treats installed and runnable as one, so the
    // fields are set one by one here.
    const bool present = vibevoice_weights_dir().has_value();
    const bool ok =
        vibevoice_model_status(settings, settings::field::experimental_enabled(settings))
            .has_value();
    row.capabilities = kLoadable;
    // The download is offered just while the weights are missing, unlike the other downloadable
    // rows here, which keep offering it after the install.
    row.capabilities.downloadable = !present;
    row.installed = present;
    row.runnable = ok;
    row.downloadable = !present;
    row.selected = selection.selects(row.provider_id, row.id);
    row.active = row.selected && ok;
    // Three outcomes: a passed check is "ready", weights without a passed check are "blocked", and
    // neither is "missing". The messages below are added for the last two.
    row.readiness_status = ok ? "ready" : present ? "blocked" : "missing";
    if (ok) {
        return row;
    }
    // The experimental flag is looked at first, so with the flag off the user is told to enable it
    // even if the model files are missing as well.
    if (!settings::field::experimental_enabled(settings)) {
        row.readiness_issues.push_back(
            "Enable experimental features in Settings → Labs to use VibeVoice.");
    } else if (present) {
        row.readiness_issues.push_back(
            "VibeVoice model files are present, but the managed speech runtime is missing the "
            "VibeVoice bridge, Python environment, or voice preset files.");
    } else {
        row.readiness_issues.push_back(
            "Download the VibeVoice model files. Wim Dax will keep the model blocked until the "
            "managed runtime validates.");
    }
    return row;
}

CatalogModelDescriptor qwen3_row(const settings::AppSettings& settings,
                                 const Qwen3NativeModel& model, const CatalogSelection& selection) {
    // The base model is recognised by its id, and this one flag selects both its description and
    // its voice cloning support; the other models in the table get neither.
    const bool base = model.id == "qwen3-0.6b-base";
    auto row = builtin_row(
        model.id, "qwen3_native", model.label,
        base ? "Voice cloning from reference audio." : "Qwen3 Native text-to-speech engine model.",
        "Wim Dax model assets");
    row.source_url = hugging_face_page(model.repository);
    row.runtime = builtin_provider_runtime("qwen3_native");
    row.license_label = "Apache-2.0";
    row.locale = std::string(model.language);
    row.supported_languages = {std::string(model.language)};
    row.capabilities = kDownloadable;
    row.capabilities.supports_streaming = true;
    row.capabilities.supports_voice_cloning = base;
    row.downloadable = true;
    row.selected = selection.selects(row.provider_id, row.id);
    set_readiness(row, installed_qwen3_models(settings, model).has_value(), row.selected,
                  fmt::format("{} is available from Wim Dax model assets, but it has not been "
                              "installed locally yet.",
                              model.label));
    return row;
}

CatalogModelDescriptor pack_row(const TtsPackInfo& pack, const CatalogSelection& selection) {
    auto row =
        builtin_row(pack.id, "sherpa_pack", pack.label,
                    fmt::format("Offline pack for {}", pack.locale), "Wim Dax curated assets");
    row.source_url = pack.source_url;
    row.runtime = builtin_provider_runtime("sherpa_pack");
    row.license_label = "Sherpa ONNX model assets";
    row.locale = pack.locale;
    row.supported_languages = {pack.locale};
    row.capabilities = kDownloadable;
    row.downloadable = true;
    row.delivery_support = provider_delivery_support("sherpa_pack");
    row.selected = selection.selects(row.provider_id, row.id);
    set_readiness(row, pack.installed, row.selected,
                  fmt::format("{} is listed in Wim Dax but not downloaded yet.", pack.label));
    // A pack whose download cannot be checked is not offered; an installed one stays as it is.
    auto reason = tts_pack_unavailable_reason(pack.id);
    // The first reason is asked for whether or not the pack is installed. The refusal of the
    // download is asked for only when there was no such reason and the pack is not installed.
    if (!reason && !pack.installed) {
        reason = tts_pack_download_refusal(pack.id);
    }
    if (reason) {
        mark_unavailable(row, std::move(*reason));
    }
    return row;
}

// Has the same id as the text field of the local speech API, so the two are told apart by their
// provider and not by the id.
models::TtsAdvancedControlDescriptor runtime_style_instructions() {
    return {.id = "style_instructions",
            .group = models::TtsControlGroup::Steering,
            .label = "Style Instructions",
            .description =
                "Optional provider-specific speaking instructions passed through to the runtime.",
            .kind = models::TtsAdvancedControlKind::Text};
}

// An empty path gives an empty answer, so the rules below can pass on what they found without
// testing it again.
std::optional<models::ModelStorageLocation> location_of(const std::optional<fs::path>& path) {
    return path ? models::storage_location_for_path(*path) : std::nullopt;
}

// The first rule that finds the row's files decides; a rule that finds nothing passes on.
std::optional<models::ModelStorageLocation> storage_location(const settings::AppSettings& settings,
                                                             const CatalogModelDescriptor& row) {
    // System voices and the user's own endpoint count as installed but have no model files of
    // their own, so they are turned away along with rows that are not installed.
    if (!row.installed || row.provider_id == "system_builtin" ||
        row.provider_id == "local_sidecar_api") {
        return std::nullopt;
    }
    // Rules go by the row's id or its provider. Once a rule has found a folder its answer is
    // final: if `location_of` cannot place that folder, the result is none and later rules are not
    // tried.
    if (const auto* mlx = find_mlx_tts_model(row.id)) {
        if (const auto folder = installed_mlx_models(settings, *mlx)) {
            return location_of(folder);
        }
    }
    if (const auto pack = installed_tts_pack_dirs(row.id)) {
        return location_of(pack);
    }
    if (row.id == "qwen3-0.6b-base") {
        for (const auto& model : qwen3_native_models()) {
            if (model.id == row.id) {
                if (const auto folder = installed_qwen3_models(settings, model)) {
                    return location_of(folder);
                }
            }
        }
    }
    if (const auto* runtime = find_sidecar_tts_model(row.id)) {
        if (const auto folder = installed_runtime_model_dir(settings, *runtime)) {
            return location_of(folder);
        }
        // This folder's files are not checked again. For a row from `runtime_table_row`, being
        // installed while the main folder has no complete model means that the secondary folder
        // passed the check there.
        if (const auto secondary =
                runtime_model_dir_in_store(settings, runtime->secondary_folder)) {
            return location_of(secondary);
        }
    }
    if (row.provider_id == "lfm_audio_gguf") {
        if (const auto files = lfm_audio_model_files(settings)) {
            // Passes the path of the weights file itself, not its folder. With a `quant` of "Q4_0"
            // the name is "LFM2.5-Audio-1.5B-Q4_0.gguf".
            return location_of(files->dir / fmt::format("LFM2.5-Audio-1.5B-{}.gguf", files->quant));
        }
    }
    if (row.provider_id == "vibevoice") {
        if (const auto folder = vibevoice_weights_dir()) {
            return location_of(folder);
        }
    }
    const auto hf_store = core::hf_tts_store_dir();
    if (!hf_store) {
        return std::nullopt;
    }
    std::string folder_name = row.id;
    // Makes a folder name from a repository style id: "org/model" becomes "org--model". The
    // inserted text has no slash, so searching on from the same position cannot find it again and
    // the loop ends.
    for (auto at = folder_name.find('/'); at != std::string::npos; at = folder_name.find('/', at)) {
        folder_name.replace(at, 1, "--");
    }
    if (const auto resolved = core::resolve_model_path(*hf_store / folder_name)) {
        // The second part of the resolved pair tells whether the model lies in external storage,
        // so the path needs no further look.
        return resolved->second ? models::ModelStorageLocation::External
                                : models::ModelStorageLocation::Local;
    }
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> installed_runtime_model_dir(const settings::AppSettings& settings,
                                                    const SidecarTtsModel& model) {
    const auto store = tts_model_store_dir(settings);
    if (!store) {
        return std::nullopt;
    }
    for (const auto& candidate :
         core::resolve_model_store_path(*store / std::string(model.install_folder))) {
        // An unpacked archive may have put the model one folder further down; if no such inner
        // root is found, the candidate itself is checked.
        const fs::path folder = models::find_extracted_root_dir(candidate).value_or(candidate);
        // The first candidate with the model's files present wins, so a folder left incomplete is
        // passed over in favour of a later, complete one.
        if (runtime_model_files_present(model.id, folder)) {
            return folder;
        }
    }
    return std::nullopt;
}

// Rows come in a fixed order: system voices, the optional local endpoint, the runtime table, LFM,
// VibeVoice, Qwen3 and the packs. The storage location is left unset;
// `assign_catalog_storage_locations` fills it in afterwards.
std::vector<CatalogModelDescriptor> builtin_tts_models(const settings::AppSettings& settings,
                                                       const CatalogSelection& selection,
                                                       bool local_sidecar) {
    std::vector<CatalogModelDescriptor> rows;
    rows.push_back(system_row(selection));
    if (local_sidecar) {
        rows.push_back(local_sidecar_row(settings, selection));
    }
    // Asked once before the loop, because the answer concerns the runtime and not a single model;
    // all rows of the table share it.
    const auto runtime_missing = speech_runtime_unavailable_reason();
    for (const auto& model : sidecar_tts_model_table()) {
        rows.push_back(runtime_table_row(settings, model, selection, runtime_missing));
    }
    rows.push_back(lfm_row(settings, selection));
    rows.push_back(vibevoice_row(settings, selection));
    for (const auto& model : qwen3_native_models()) {
        rows.push_back(qwen3_row(settings, model, selection));
    }
    for (const auto& pack : get_available_tts_packs(settings)) {
        rows.push_back(pack_row(pack, selection));
    }
    return rows;
}

CatalogModelDescriptor runtime_model_descriptor(const RuntimeListenModelCatalogEntry& entry,
                                                const models::ProviderDescriptor& provider,
                                                const CatalogSelection& selection) {
    const auto& status = entry.readiness.status;
    const bool downloadable = is_mlx_tts_provider(entry.provider_id);
    // Null for an id outside the MLX table; the row then has no source link.
    const auto* mlx = find_mlx_tts_model(entry.id);
    // The status is the engine's own word, kept as it came and compared without regard to ASCII
    // case. "Ready" makes the row installed and runnable, "missing" neither, and any other word,
    // such as "blocked", installed but not runnable.
    CatalogModelDescriptor row{
        .id = entry.id,
        .provider_id = entry.provider_id,
        .domain = models::ModelDomain::Tts,
        .source_kind = models::CatalogSourceKind::Runtime,
        .label = entry.label,
        .description = entry.description,
        .installed = !same_ascii_word(status, "missing"),
        .selected = selection.selects(entry.provider_id, entry.id),
        .runnable = same_ascii_word(status, "ready"),
        .downloadable = downloadable,
        .source_label = entry.source_label,
        .source_url = mlx ? std::optional(hugging_face_page(mlx->repo_id)) : std::nullopt,
        .runtime = {.id = provider.runtime.id,
                    .label = entry.readiness.runtime_label,
                    .engine_family = provider.runtime.engine_family,
                    .auto_routed = true},
        .license_label = provider.license_label,
        .supported_languages = entry.supported_languages,
        .readiness_status = status,
        .readiness_issues = entry.readiness.issues,
        .capabilities = {.downloadable = downloadable,
                         .loadable = true,
                         .local_only = true,
                         .supports_translation = false,
                         .supports_streaming = entry.capabilities.supports_streaming,
                         .supports_voice_cloning = entry.capabilities.supports_voice_cloning,
                         .supports_instruction_prompt =
                             entry.capabilities.supports_instruction_prompt,
                         .supports_inline_tags = entry.capabilities.supports_inline_tags},
    };
    row.active = row.selected && row.runnable;
    // Controls described by the engine replace the built-in list completely; the two are not
    // merged. The built-in list steps in when the engine describes none.
    auto controls = entry.style_controls.empty()
                        ? builtin_model_style_controls(entry.provider_id, entry.id)
                        : runtime_style_control_to_descriptor(entry.style_controls);
    // Adds the instruction field for an engine that accepts instructions but did not describe one.
    // The test on the id prevents two controls with the same id in the list.
    if (entry.capabilities.supports_instruction_prompt &&
        std::ranges::none_of(
            controls, [](const auto& control) { return control.id == "style_instructions"; })) {
        controls.push_back(runtime_style_instructions());
    }
    // Comes after the instruction field was added, since the move hands the list over. The mode is
    // worked out first, from the still filled list.
    row.delivery_support = {expressiveness_of(controls), std::move(controls)};
    return row;
}

// Run this on finished rows: a row whose `installed` is still false gets none. The field is
// overwritten on each run, so a location from an earlier run does not linger after the files are
// gone.
void assign_catalog_storage_locations(const settings::AppSettings& settings,
                                      std::vector<CatalogModelDescriptor>& models) {
    for (auto& row : models) {
        row.storage_location = storage_location(settings, row);
    }
}

}  // namespace wim_dax::tts::catalog
