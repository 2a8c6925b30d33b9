/*
 * Carries a choice of provider and model through a fixed chain: reroute it, check it against the
 * catalogue, install it, work out the new settings, tell the speech runtime, store. Each step that
 * can fail comes before the store, which is why an error leaves the saved selection alone. The
 * settings change is one function applied to a record, run first on a copy when the runtime must
 * hear the result, then on the real record. Within it the active preset is the centre: its
 * provider, model, voice and profile are rewritten, and the selection fields are synchronised from
 * it afterwards.
 */
#include "tts/model_platform/tts_selection.h"

#include <algorithm>
#include <set>

#include <fmt/core.h>

#include "models/model_commands.h"
#include "models/model_platform_overview.h"
#include "models/speech_services.h"
#include "models/tts_hf_download.h"
#include "platform/http/http_client.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "settings/field/selected_tts_profile_id.h"
#include "settings/field/tts_active_preset_id.h"
#include "settings/field/tts_engine_preference.h"
#include "settings/field/tts_voice_presets.h"
#include "settings/settings_copy.h"
#include "settings/settings_normalization.h"
#include "tts/speech_model_tables.h"
#include "tts/speech_runtime_url.h"

namespace wim_dax::tts {

using models::CatalogModelDescriptor;
using models::CatalogSourceKind;
using models::DomainCatalog;
using models::ModelServices;
using models::ProviderDescriptor;

namespace {

using settings::AppSettings;
using settings::TtsEnginePreference;
using settings::TtsVoicePreset;

constexpr std::string_view kSidecarProvider = "local_sidecar_api";

// Without a `model_id` the provider's first catalogue row is meant.
struct Choice {
    std::string provider_id;
    std::optional<std::string> model_id;
};

// The first match in catalogue order, or null. The pointer leads into `catalog`, so it must not
// outlive it.
const CatalogModelDescriptor* find_model(const DomainCatalog& catalog, auto&& matches) {
    const auto found = std::ranges::find_if(catalog.models, matches);
    return found == catalog.models.end() ? nullptr : &*found;
}

// A runtime repository that the catalogue lists under another provider goes to that row.
void reroute_runtime_repository(const ModelServices& services, const DomainCatalog& catalog,
                                Choice& choice) {
    if (choice.provider_id != kSidecarProvider || !choice.model_id) {
        return;
    }
    // The service's own mapping has priority; only when it knows nothing is the id compared,
    // ignoring ASCII case, with the rows of the other providers.
    auto candidate = services.tts->sidecar_model_id_for_repo(*choice.model_id);
    if (!candidate) {
        const auto lowered = text::to_lower_ascii(*choice.model_id);
        if (const auto* row = find_model(catalog, [&](const auto& m) {
                return m.provider_id != kSidecarProvider && text::to_lower_ascii(m.id) == lowered;
            })) {
            candidate = row->id;
        }
    }
    if (!candidate) {
        return;
    }
    // The mapping may name an id that the catalogue does not list, so the row is looked up again
    // by exact id. Without such a row the choice stays with the runtime provider; with one,
    // provider and id change together, as a pair from two rows would fail the later check.
    if (const auto* row = find_model(catalog, [&](const auto& m) {
            return m.provider_id != kSidecarProvider && m.id == *candidate;
        })) {
        choice = {row->provider_id, row->id};
    }
}

// Returns a copy of the row that passed every check. The provider is tested before the model, so
// an unknown or unavailable provider is reported even when the model id is wrong as well.
std::expected<CatalogModelDescriptor, std::string> chosen_row(const DomainCatalog& catalog,
                                                              const Choice& choice) {
    const auto provider =
        std::ranges::find(catalog.providers, choice.provider_id, &ProviderDescriptor::id);
    if (provider == catalog.providers.end()) {
        return std::unexpected(fmt::format("Unknown TTS provider '{}'", choice.provider_id));
    }
    if (!provider->available) {
        return std::unexpected(
            fmt::format("TTS provider '{}' is not available in this build", provider->label));
    }
    std::string model_id;
    if (choice.model_id) {
        model_id = *choice.model_id;
    } else if (const auto* first = find_model(
                   catalog, [&](const auto& m) { return m.provider_id == choice.provider_id; })) {
        model_id = first->id;
    } else {
        return std::unexpected(
            fmt::format("No selectable models are available for '{}'", provider->label));
    }
    // Provider and id must both match, so an equal id under another provider does not count.
    const auto* row = find_model(catalog, [&](const auto& m) {
        return m.provider_id == choice.provider_id && m.id == model_id;
    });
    if (row == nullptr) {
        return std::unexpected(fmt::format("Unknown TTS model '{}'", model_id));
    }
    // A row that cannot run yet but can be downloaded passes, because the installation follows.
    // Only a row with neither way open is blocked, with its first readiness issue as the message
    // if it has one.
    if (!row->runnable && !row->downloadable) {
        if (!row->readiness_issues.empty()) {
            return std::unexpected(row->readiness_issues.front());
        }
        return std::unexpected(fmt::format("TTS model '{}' is blocked.", row->label));
    }
    return *row;
}

std::expected<void, std::string> install_if_missing(const ModelServices& services,
                                                    const CatalogModelDescriptor& row) {
    // A row that is neither installed nor downloadable also counts as done: it got here by being
    // runnable, so there is nothing to fetch.
    if (row.installed || !row.downloadable) {
        return {};
    }
    if (row.provider_id == kSidecarProvider) {
        // The download's result is dropped; only its error matters to the selection.
        auto installed = models::download_tts_hf_repo(services, row.id);
        if (!installed) {
            return std::unexpected(installed.error());
        }
        return {};
    }
    return services.tts->install_tts_pack(row.id, nullptr);
}

// The two named providers are decided first, whatever the row's source. A provider outside the set
// whose row is not of the runtime kind leaves the preference as it was.
void apply_engine_preference(AppSettings& s, std::string_view provider,
                             const CatalogModelDescriptor& row) {
    static const std::set<std::string_view> sidecar_providers = {
        "xtts", "kokoro", "openvoice", "chatterbox", "supertonic", kSidecarProvider};
    if (provider == "sherpa_pack") {
        settings::field::tts_engine_preference(s) = TtsEnginePreference::SherpaOnnx;
    } else if (provider == "system_builtin") {
        settings::field::tts_engine_preference(s) = TtsEnginePreference::System;
    } else if (sidecar_providers.contains(provider) ||
               row.source_kind == CatalogSourceKind::Runtime) {
        settings::field::tts_engine_preference(s) = TtsEnginePreference::Sidecar;
    }
}

// The active preset, or the first one when none is active; none without presets.
TtsVoicePreset* preset_in_force(AppSettings& s, bool first_when_unknown) {
    // The returned pointer leads into this list, so it holds only until presets are added or
    // removed.
    auto& presets = settings::field::tts_voice_presets(s);
    if (settings::field::tts_active_preset_id(s)) {
        const auto found = std::ranges::find(presets, *settings::field::tts_active_preset_id(s),
                                             &TtsVoicePreset::id);
        if (found != presets.end()) {
            return &*found;
        }
        // Reached when the active id names no preset. With presets A and B and the active id C,
        // `true` gives A and `false` gives none; with no active id at all, both give A.
        if (!first_when_unknown) {
            return nullptr;
        }
    }
    return presets.empty() ? nullptr : &presets.front();
}

// The profile the preset shall carry for this row. A row that cannot clone, or cannot run, gets
// none, and storing that none clears the preset's old profile. Otherwise the preset's own profile
// goes before the selected one.
std::optional<std::string> voice_profile(AppSettings& s, const CatalogModelDescriptor& row) {
    const bool clones = row.capabilities.supports_voice_cloning && row.runnable &&
                        (row.source_kind == CatalogSourceKind::Runtime ||
                         (row.provider_id == "qwen3_native" && row.id == "qwen3-0.6b-base"));
    if (!clones) {
        return std::nullopt;
    }
    if (const auto* preset = preset_in_force(s, true); preset && preset->voice_profile_id) {
        return preset->voice_profile_id;
    }
    return settings::field::selected_tts_profile_id(s);
}

void update_preset(AppSettings& s, const std::string& provider, const CatalogModelDescriptor& row,
                   const std::optional<std::string>& profile) {
    // An active id that names no preset changes nothing here, so an unrelated first preset is not
    // rewritten.
    auto* preset = preset_in_force(s, false);
    if (preset == nullptr) {
        return;
    }
    const std::string old_provider = preset->provider_id;
    // A label the preset's voice gave it follows the new voice; a label of the user's stays.
    const auto own_label = [](const TtsVoicePreset& p) {
        return settings::tts_preset_label(p.provider_id, p.model_id, p.voice_id, p.voice_profile_id,
                                          p.voice_label_snapshot);
    };
    // Must be worked out before any field changes, since it compares the label with the one the
    // old fields would give.
    const bool label_of_voice = preset->label == own_label(*preset);
    preset->provider_id = provider;
    preset->model_id = row.id;
    if (provider == "sherpa_pack" || provider == "qwen3_native") {
        // For these two providers the model is itself the voice, so both ids are the same.
        preset->voice_id = row.id;
        preset->voice_label_snapshot = row.label;
    } else if (provider != "system_builtin") {
        // A voice id belongs to its provider: it is dropped on a change of provider and kept when
        // only the model changes. The built-in system provider skips this whole branch and keeps
        // the voice fields untouched.
        if (old_provider != provider) {
            preset->voice_id.reset();
        }
        // Looks at the profile the preset had until now; the new one is stored only further down.
        // After a change of provider the voice id is already empty, so the snapshot stays empty
        // too.
        if (!preset->voice_profile_id && !preset->voice_label_snapshot) {
            preset->voice_label_snapshot = preset->voice_id;
        }
    }
    preset->voice_profile_id = profile;
    if (label_of_voice)
        preset->label = own_label(*preset);
}

std::expected<void, std::string> update_runtime_selection(
    const std::string& provider, const std::string& model_id,
    const std::optional<std::string>& profile) {
    const auto root = speech_runtime_url("/");
    if (!root) {
        return std::unexpected(std::string("Failed to resolve the local speech runtime URL."));
    }
    const auto url = http::resolve_url(*root, "listen/selection");
    if (!url) {
        return std::unexpected(fmt::format(
            "Failed to build runtime selection URL: {} cannot be joined with listen/selection.",
            *root));
    }
    nlohmann::ordered_json body;
    body["model_id"] = model_id;
    // Without a profile the key is still sent, as an explicit null.
    body["profile_id"] =
        profile ? nlohmann::ordered_json(*profile) : nlohmann::ordered_json(nullptr);
    body["provider_id"] = provider;
    // The short timeout bounds how long a silent runtime can hold up the selection, and the proxy
    // is bypassed because the runtime is local.
    const http::Client client({.total_timeout = kRuntimeSelectionTimeout, .use_proxy = false});
    auto response = client.send({.method = "POST",
                                 .url = *url,
                                 .headers = {{"Content-Type", "application/json"}},
                                 .body = body.dump()});
    if (!response) {
        return std::unexpected(
            fmt::format("Failed to save runtime selection: {}", response.error().message));
    }
    const int status = response->status();
    // The body of a successful answer is not read.
    if (status >= 200 && status <= 299) {
        return {};
    }
    const auto read = response->read_all();
    // A body that cannot be read is treated like an empty one, so the status is still reported.
    const std::string text = read ? *read : std::string();
    const auto trimmed = text::trim(text);
    if (trimmed.empty()) {
        return std::unexpected(fmt::format("Runtime selection update failed with HTTP {}.",
                                           http::status_text(status)));
    }
    return std::unexpected(fmt::format("Runtime selection update failed with HTTP {}: {}",
                                       http::status_text(status), trimmed));
}

}  // namespace

std::expected<void, std::string> select_tts_platform_model(const ModelServices& services,
                                                           std::string provider_id,
                                                           std::optional<std::string> model_id) {
    const auto catalog =
        models::build_tts_platform_catalog(services, *settings::read_copy(*services.settings));
    Choice choice{std::move(provider_id), std::move(model_id)};
    reroute_runtime_repository(services, catalog, choice);
    auto row = chosen_row(catalog, choice);
    if (!row) {
        return std::unexpected(row.error());
    }
    if (auto installed = install_if_missing(services, *row); !installed) {
        return installed;
    }
    // Bound to the choice after rerouting, so the settings and the runtime get the provider that
    // really lists the row.
    const std::string& provider = choice.provider_id;
    // May run twice, on the preview and on the stored record, so it must change nothing but `s`.
    // The profile is worked out before the preset is updated, because the update overwrites the
    // profile it is read from.
    const auto select = [&](AppSettings& s) {
        apply_engine_preference(s, provider, *row);
        const auto profile = voice_profile(s, *row);
        update_preset(s, provider, *row, profile);
        settings::select_active_tts_voice_preset(s, settings::field::tts_active_preset_id(s));
        settings::sync_tts_selection_with_active_preset(s);
    };
    // MLX providers are left out even when their rows are of the runtime kind.
    if (row->source_kind == CatalogSourceKind::Runtime && !is_mlx_tts_provider(provider)) {
        // The runtime must be told the profile that will hold after the change, which is known
        // only once the change has been applied, hence the trial on a copy. If the runtime
        // refuses, the copy is dropped and the stored settings keep the old selection; a model
        // installed above stays installed.
        auto preview = settings::read_copy(*services.settings);
        select(*preview);
        if (auto told = update_runtime_selection(
                provider, row->id, settings::field::selected_tts_profile_id(*preview));
            !told) {
            return told;
        }
    }
    // Applied to the record as it is after the runtime call, so nothing changed meanwhile is lost.
    services.settings->update_settings(select);
    return {};
}

std::expected<void, std::string> set_tts_platform_selection(const ModelServices& services,
                                                            std::string provider_id,
                                                            std::optional<std::string> model_id) {
    return models::run_model_platform_command<void>(
        "set-tts-platform-selection",
        [services, provider = std::move(provider_id), id = std::move(model_id)] {
            // `provider` and `id` are copied into the call, since the captures of this lambda are
            // const.
            return select_tts_platform_model(services, provider, id);
        });
}

}  // namespace wim_dax::tts
