/*
 * Brings a settings record into a consistent state: it fills gaps from the built-in defaults,
 * carries older values forward, keeps provider choices local in privacy mode and makes the speech
 * selection follow the active voice preset. The functions edit the record in place, and those
 * returning bool report whether they changed it, except for the provider predicates. Order matters
 * between them: sync_llm_selection copies the refinement provider that
 * migrate_post_process_providers may replace, so it has to run after it to see the final choice.
 */
#include "settings/settings_normalization.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/secrets/secrets.h"
#include "platform/log/log.h"
#include "platform/random/random.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "settings/app_settings.h"
#include "settings/setting_declarations.h"
#include "settings/settings_defaults.h"

namespace wim_dax::settings {
namespace {

constexpr std::string_view kLogTarget = "settings";
// Raising this number replaces the whole prompt list, the user's own prompts included, in each
// record that carries a lower one.
constexpr std::uint32_t kPromptPolicyVersion = 6;

// Writes `value` into `field` when they differ; true when it wrote.
template <typename T>
bool assign(T& field, T value) {
    // Comparing first keeps the result honest: writing an equal value reports no change. Both
    // arguments must have the same type T, so callers wrap a plain string for an optional field.
    if (field == value) {
        return false;
    }
    field = std::move(value);
    return true;
}

// Fills missing or empty entries of a provider model map with the built-in defaults.
bool merge_default_model(std::map<std::string, std::string>& models,
                         const std::string& provider_id) {
    const std::string model = default_model_for_provider(provider_id);
    const auto found = models.find(provider_id);
    // A provider without a default model is entered too, with an empty string, so that later
    // lookups find its id.
    if (found == models.end()) {
        models.emplace(provider_id, model);
        return true;
    }
    // The second test matters for providers without a default, such as Ollama: without it, an
    // empty entry would be overwritten with an empty string and reported as a change on each run.
    if (found->second.empty() && !model.empty()) {
        found->second = model;
        return true;
    }
    return false;
}

// Forgets a stored "qwen2.5:0.5b" choice for Ollama unless Ollama is in use.
bool reset_ollama_model(std::map<std::string, std::string>& models, bool ollama_in_use) {
    const auto found = models.find("ollama");
    if (ollama_in_use || found == models.end() || found->second != "qwen2.5:0.5b") {
        return false;
    }
    // The entry is emptied, not erased. Ollama has no default model, so merge_default_model leaves
    // it empty on the next run.
    found->second.clear();
    return true;
}

// The result points into the record's provider list and is valid only until that list changes. It
// is null when no entry has the id.
const PostProcessProvider* find_provider(const AppSettings& settings, std::string_view id) {
    for (const auto& provider : settings.post_process_providers) {
        if (provider.id == id) {
            return &provider;
        }
    }
    return nullptr;
}

// The local provider to fall back on, in order of preference: the default one, which a user
// can run on this system (the system language model cannot), then the built-in runtime.
std::optional<std::string> choose_local_provider(const AppSettings& settings) {
    // The id alone is not enough for Ollama: its stored address may have been changed to another
    // host, and then it is passed over.
    for (const char* id : {kDefaultLlmProviderId, "wim_dax_local"}) {
        if (const auto* provider = find_provider(settings, id);
            provider && is_local_provider(*provider)) {
            return std::string(id);
        }
    }
    // The custom entry is user-defined, so it qualifies only while its address is on this machine.
    if (const auto* custom = find_provider(settings, "custom");
        custom && is_loopback_base_url(custom->base_url)) {
        return custom->id;
    }
    // The last resort is whichever local provider comes first in the stored list, LM Studio at
    // localhost for example.
    for (const auto& provider : settings.post_process_providers) {
        if (is_local_provider(provider)) {
            return provider.id;
        }
    }
    return std::nullopt;
}

float clamp_tempo(float rate) {
    return std::clamp(rate, 0.5f, 2.0f);
}

}  // namespace

bool normalize_translation_settings(AppSettings& s) {
    bool changed = false;
    // Carries the older on/off flag over into the newer fields. The flag itself stays set; testing
    // for Source is what keeps the next run from overwriting a target language or route chosen
    // since.
    if (s.translate_to_english && s.translation_output_mode == TranslationOutputMode::Source) {
        s.translation_output_mode = TranslationOutputMode::Translated;
        s.translation_target_language = "en";
        s.translation_route_preference = TranslationRoutePreference::WhisperEnglish;
        changed = true;
    }
    if (text::is_blank(s.translation_target_language)) {
        s.translation_target_language = "en";
        changed = true;
    }
    // Filled in before the Ollama check below, so that a record with a blank provider counts as
    // using Ollama, its new provider.
    if (text::is_blank(s.translation_provider_id)) {
        s.translation_provider_id = kDefaultLlmProviderId;
        changed = true;
    }
    for (const auto& provider : default_post_process_providers()) {
        changed |= merge_default_model(s.translation_model_ids, provider.id);
    }
    // Runs after the merge, and treats Ollama as in use only when translation is on as well as set
    // to it.
    changed |= reset_ollama_model(s.translation_model_ids,
                                  s.translation_provider_id == "ollama" &&
                                      s.translation_output_mode != TranslationOutputMode::Source);
    return changed;
}

bool migrate_post_process_providers(AppSettings& s) {
    bool changed = false;
    const auto default_prompts = default_post_process_prompts();
    // An older record loses its stored prompts and its selection together, since the old selected
    // id need not exist in the new list.
    if (s.post_process_prompt_policy_version < kPromptPolicyVersion) {
        s.post_process_prompts = default_prompts;
        s.post_process_selected_prompt_id = default_prompts.front().id;
        s.post_process_prompt_policy_version = kPromptPolicyVersion;
        log::debug(kLogTarget, "Migrated post-process prompts to policy version {}",
                   kPromptPolicyVersion);
        changed = true;
    }
    // Covers a record that already has the current version but whose list was emptied.
    if (s.post_process_prompts.empty()) {
        s.post_process_prompts = default_prompts;
        changed = true;
    }
    // The optional is tested first, because the lambda dereferences it.
    const bool selection_known =
        s.post_process_selected_prompt_id &&
        std::ranges::any_of(s.post_process_prompts, [&](const LLMPrompt& prompt) {
            return prompt.id == *s.post_process_selected_prompt_id;
        });
    // A selection that is missing or names a removed prompt falls back to the first prompt in the
    // list.
    if (!selection_known) {
        s.post_process_selected_prompt_id =
            s.post_process_prompts.empty()
                ? std::nullopt
                : std::optional<std::string>(s.post_process_prompts.front().id);
        changed = true;
    }
    for (const auto& builtin : default_post_process_providers()) {
        auto stored =
            std::ranges::find(s.post_process_providers, builtin.id, &PostProcessProvider::id);
        if (stored == s.post_process_providers.end()) {
            // The push may invalidate the stored iterator, which is not read again in this pass.
            s.post_process_providers.push_back(builtin);
            // For an entry already present, only the structured-output flag is brought up to date.
            // Its other fields, such as an edited address, stay as stored.
            changed = true;
        } else if (stored->supports_structured_output != builtin.supports_structured_output) {
            log::debug(
                kLogTarget, "Updating supports_structured_output for provider '{}' from {} to {}",
                builtin.id, stored->supports_structured_output, builtin.supports_structured_output);
            stored->supports_structured_output = builtin.supports_structured_output;
            changed = true;
        }
        changed |= merge_default_model(s.post_process_models, builtin.id);
        if (!s.post_process_api_key_status.contains(builtin.id)) {
            s.post_process_api_key_status.emplace(builtin.id, false);
            changed = true;
        }
    }
    // Judged by the provider stored in the record, before the OpenAI and privacy steps below can
    // switch it to Ollama.
    changed |= reset_ollama_model(s.post_process_models,
                                  s.post_process_provider_id == "ollama" && s.post_process_enabled);
    if (s.tone_definitions.empty()) {
        s.tone_definitions = default_tone_definitions();
        changed = true;
    }
    // Adds starter tones that are missing by id, so one removed from a record returns here. After
    // the list was filled just above, this loop finds nothing to add.
    for (const auto& tone : default_tone_definitions()) {
        if (std::ranges::none_of(s.tone_definitions,
                                 [&](const ToneDefinition& t) { return t.id == tone.id; })) {
            log::debug(kLogTarget, "Adding missing starter tone definition: {}", tone.id);
            s.tone_definitions.push_back(tone);
            changed = true;
        }
    }
    // OpenAI stays selected when either sign of a key is there: the status flag, or a plaintext
    // key that has not yet been moved to the secret store.
    if (s.post_process_provider_id == "openai") {
        const auto status = s.post_process_api_key_status.find("openai");
        const auto plaintext = s.post_process_api_keys.find("openai");
        const bool configured =
            (status != s.post_process_api_key_status.end() && status->second) ||
            (plaintext != s.post_process_api_keys.end() && !text::is_blank(plaintext->second));
        // Refinement stays as it was: the default provider needs setting up before it runs.
        if (!configured) {
            log::debug(kLogTarget, "Migrating unconfigured OpenAI provider to Ollama");
            s.post_process_provider_id = kDefaultLlmProviderId;
            changed = true;
        }
    }
    // Has to come last: it needs the completed provider list to find a local provider, and it must
    // judge the provider that the step above may just have set.
    changed |= enforce_local_privacy_providers(s);
    return changed;
}

bool sync_llm_selection(AppSettings& s) {
    // The copy goes one way, from selected_model to the speech-to-text id, so a different value in
    // the latter is overwritten.
    bool changed = assign(s.selected_stt_model_id, s.selected_model);
    if (text::is_blank(s.selected_llm_provider_id)) {
        s.selected_llm_provider_id = s.post_process_provider_id;
        changed = true;
    }
    const auto found = s.post_process_models.find(s.post_process_provider_id);
    // An entry in the map wins even if it is empty. The built-in default is used only when the
    // provider has no entry at all.
    const std::string model = found != s.post_process_models.end()
                                  ? found->second
                                  : default_model_for_provider(s.post_process_provider_id);
    // A non-blank model is kept while the provider matches. If the selection still says "groq" but
    // refinement uses "cerebras" and the map has no entry for it, the pair becomes "cerebras" and
    // "llama-3.3-70b".
    if (text::is_blank(s.selected_llm_model_id) ||
        s.selected_llm_provider_id != s.post_process_provider_id) {
        changed |= assign(s.selected_llm_provider_id, s.post_process_provider_id);
        changed |= assign(s.selected_llm_model_id, model);
    }
    if (text::is_blank(s.selected_tts_provider_id)) {
        s.selected_tts_provider_id = tts_provider_for_engine_preference(s.tts_engine_preference);
        changed = true;
    }
    // For these two providers the default voice is the source of the selected voice, and other
    // providers keep theirs.
    const bool voice_provider = s.selected_tts_provider_id == "sherpa_pack" ||
                                s.selected_tts_provider_id == "system_builtin";
    if (voice_provider) {
        changed |= assign(s.selected_tts_voice_id, s.tts_default_voice_id);
    }
    // Only an unset model is filled, using the voice id where there is one. "system_builtin"
    // without a voice gets "system-default".
    if (!s.selected_tts_model_id) {
        s.selected_tts_model_id = voice_provider && s.selected_tts_voice_id
                                      ? s.selected_tts_voice_id
                                      : default_tts_model_for_provider(s.selected_tts_provider_id);
        changed = true;
    }
    return changed;
}

bool migrate_earlier_default_bindings(AppSettings& s) {
    const auto defaults = default_shortcut_bindings();
    bool changed = false;
    for (const auto& [id, earlier] : earlier_default_bindings()) {
        const auto stored = s.bindings.find(id);
        // The stored default shows which generation a binding comes from. Once it has been updated
        // it no longer equals the earlier one, so a second run skips it.
        if (stored == s.bindings.end() || stored->second.default_binding != earlier) {
            continue;
        }
        const std::string& today = defaults.at(id).default_binding;
        // A combination the user chose is kept. With "option+space" as both values, transcribe
        // moves to "ctrl+alt+space" in both; with "f9" as the current one, only the default moves.
        if (stored->second.current_binding == earlier) {
            stored->second.current_binding = today;
        }
        stored->second.default_binding = today;
        changed = true;
    }
    return changed;
}

bool ensure_default_tts_presets(AppSettings& s) {
    // Comes first, so that fields with a declared range are valid before a preset is built from
    // the record below.
    bool changed = normalize_declared_ranges(s);
    if (s.translation_output_mode == TranslationOutputMode::Bilingual &&
        s.tts_readback_text_mode == TtsReadbackTextMode::FinalOutput) {
        s.tts_readback_text_mode = TtsReadbackTextMode::TranslatedBlock;
        changed = true;
    }
    // The first preset is made from the current selection, so the voice in use carries over into
    // it.
    if (s.tts_voice_presets.empty()) {
        s.tts_voice_presets.push_back(tts_preset_from_selection(s, "tts-preset-default"));
        changed = true;
    }
    for (auto& preset : s.tts_voice_presets) {
        if (text::is_blank(preset.label)) {
            preset.label = tts_preset_label(preset.provider_id, preset.model_id, preset.voice_id,
                                            preset.voice_profile_id, preset.voice_label_snapshot);
            changed = true;
        }
        // The provider is settled before the model, because an empty model is filled according to
        // the provider.
        std::string provider(text::trim(preset.provider_id));
        if (provider.empty()) {
            provider = tts_provider_for_engine_preference(s.tts_engine_preference);
        }
        changed |= assign(preset.provider_id, provider);
        std::string model(text::trim(preset.model_id));
        // A provider without a default model lends its own id: "local_sidecar_api" gives
        // "local-sidecar-default", but "sherpa_pack" gives "sherpa_pack".
        if (model.empty()) {
            model = default_tts_model_for_provider(provider).value_or(provider);
        }
        changed |= assign(preset.model_id, model);
        for (auto* text : {&preset.voice_id, &preset.voice_profile_id, &preset.voice_label_snapshot,
                           &preset.locale_snapshot}) {
            changed |= assign(*text, text::non_empty_trimmed(*text));
        }
        // Needs the provider id in its final form, so it follows the fill-in above.
        changed |= preset.tuning.normalize(preset.provider_id);
    }
    // An active preset is settled first and then copied into the selected fields. In the reverse
    // order, the selection could come from a preset that does not end up active.
    changed |= select_active_tts_voice_preset(s, s.tts_active_preset_id);
    changed |= sync_tts_selection_with_active_preset(s);
    return changed;
}

bool migrate_legacy_api_keys(AppSettings& s, secrets::SecretStore& store,
                             std::map<std::string, std::string>& unmigrated) {
    std::vector<std::pair<std::string, std::string>> keys;
    for (const auto& [provider, key] : s.post_process_api_keys) {
        // Blank entries are not worth moving. If there are no others, the function returns early
        // and leaves the map as it is.
        if (!text::is_blank(key)) {
            keys.emplace_back(provider, std::string(text::trim(key)));
        }
    }
    if (keys.empty()) {
        return false;
    }
    for (const auto& [provider, key] : keys) {
        const auto stored = core::get_post_process_api_key(store, provider);
        // There are two levels of result: an error means the store could not be read, while
        // success without a value means it holds no key for the provider.
        if (!stored) {
            // The keyring may only be locked for now: keep the plaintext key for a later load.
            s.post_process_api_key_status[provider] = false;
            unmigrated[provider] = key;
            log::error(kLogTarget,
                       "Failed to inspect secure credential for provider '{}': {}. The plaintext "
                       "key stays in the settings file until it can be moved.",
                       provider, stored.error());
            continue;
        }
        // A key already in the store wins, and the plaintext one is dropped without being compared
        // with it.
        if (*stored && !text::is_blank(**stored)) {
            s.post_process_api_key_status[provider] = true;
            continue;
        }
        // Only a successful write lets the plaintext go; a failed one hands the key back through
        // unmigrated.
        if (auto written = core::set_post_process_api_key(store, provider, key); !written) {
            s.post_process_api_key_status[provider] = false;
            unmigrated[provider] = key;
            log::error(kLogTarget,
                       "Failed to migrate legacy API key for provider '{}': {}. The plaintext key "
                       "stays in the settings file until it can be moved.",
                       provider, written.error());
            continue;
        }
        s.post_process_api_key_status[provider] = true;
    }
    // Clears the failed keys from the record as well. From here on they exist only in unmigrated,
    // so the caller has to keep that map or those keys are lost.
    s.post_process_api_keys.clear();
    return true;
}

bool enforce_local_privacy_providers(AppSettings& s) {
    if (!s.local_privacy_mode) {
        return false;
    }
    bool changed = false;
    if (!is_local_post_process_provider(s)) {
        if (const auto local = choose_local_provider(s)) {
            // Switching providers leaves the enabled flag alone. Refinement is turned off only
            // when no local provider can be found.
            changed |= assign(s.post_process_provider_id, *local);
        } else if (s.post_process_enabled) {
            s.post_process_enabled = false;
            changed = true;
        }
    }
    // With the output mode at Source nothing is sent for translation, so its provider may stay a
    // remote one.
    if (s.translation_output_mode == TranslationOutputMode::Source) {
        return changed;
    }
    if (!is_local_translation_provider(s)) {
        if (const auto local = choose_local_provider(s)) {
            changed |= assign(s.translation_provider_id, *local);
        }
    }
    return changed;
}

bool is_loopback_base_url(std::string_view url) {
    url = text::trim(url);
    const std::size_t scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) {
        return false;
    }
    const std::string scheme = text::to_lower_ascii(url.substr(0, scheme_end));
    if (scheme != "http" && scheme != "https") {
        return false;
    }
    std::string_view authority = url.substr(scheme_end + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // A user name or password could hide where the request really goes.
    if (authority.find('@') != std::string_view::npos) {
        return false;
    }
    std::string_view host;
    // Has to be handled before the cut at the first colon, since an IPv6 address contains colons
    // itself: "[::1]:8080" gives "::1".
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        host = authority.substr(1, close - 1);
        const std::string lowered = text::to_lower_ascii(host);
        // Only these two spellings of the IPv6 loopback address are recognised, and a partly
        // shortened one is refused.
        return lowered == "::1" || lowered == "0:0:0:0:0:0:0:1";
    }
    host = authority.substr(0, authority.find(':'));
    const std::string lowered = text::to_lower_ascii(host);
    if (lowered == "localhost") {
        return true;
    }
    // A dotted IPv4 address whose first octet is 127.
    int octets = 0;
    std::size_t at = 0;
    int first = -1;
    while (at <= lowered.size()) {
        const std::size_t dot = std::min(lowered.find('.', at), lowered.size());
        const std::string_view part = std::string_view(lowered).substr(at, dot - at);
        // At most three digits also keeps std::stoi below from throwing. A name that merely starts
        // with digits, such as "127.0.0.1.example", fails here.
        if (part.empty() || part.size() > 3 ||
            !std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; })) {
            return false;
        }
        const int value = std::stoi(std::string(part));
        if (value > 255) {
            return false;
        }
        if (octets == 0) {
            first = value;
        }
        ++octets;
        at = dot + 1;
    }
    // The count rules out short forms such as "127.1", which has only two parts.
    return octets == 4 && first == 127;
}

bool is_local_provider(const PostProcessProvider& provider) {
    // The first two are accepted by id because their built-in addresses use schemes of their own,
    // which the loopback test refuses.
    return provider.id == "apple_intelligence" || provider.id == "wim_dax_local" ||
           is_loopback_base_url(provider.base_url);
}

bool is_local_post_process_provider(const AppSettings& s) {
    const auto* provider = find_provider(s, s.post_process_provider_id);
    // An id that matches no stored provider counts as not local.
    return provider && is_local_provider(*provider);
}

bool is_local_translation_provider(const AppSettings& s) {
    const auto* provider = find_provider(s, s.translation_provider_id);
    return provider && is_local_provider(*provider);
}

std::string tts_provider_for_engine_preference(TtsEnginePreference preference) {
    switch (preference) {
        case TtsEnginePreference::SherpaOnnx:
            return "sherpa_pack";
        case TtsEnginePreference::Sidecar:
            return "local_sidecar_api";
        // Listing these two instead of writing a default label lets compilers warn when a new
        // enumerator is left out.
        case TtsEnginePreference::Auto:
        case TtsEnginePreference::System:
            break;
    }
    return "system_builtin";
}

std::optional<std::string> default_tts_model_for_provider(std::string_view provider_id) {
    if (provider_id == "local_sidecar_api") {
        return "local-sidecar-default";
    }
    if (provider_id == "system_builtin") {
        return "system-default";
    }
    // Covers "sherpa_pack" and unknown ids, for which callers fall back on a voice or on the
    // provider id.
    return std::nullopt;
}

const TtsVoicePreset* find_tts_voice_preset(const AppSettings& s, std::string_view id) {
    const auto found = std::ranges::find(s.tts_voice_presets, id, &TtsVoicePreset::id);
    return found == s.tts_voice_presets.end() ? nullptr : &*found;
}

const TtsVoicePreset* active_tts_voice_preset(const AppSettings& s) {
    // Null both when no preset is active and when the active id matches none.
    return s.tts_active_preset_id ? find_tts_voice_preset(s, *s.tts_active_preset_id) : nullptr;
}

std::string effective_tts_provider_id(const AppSettings& s) {
    // The active preset goes before the separate selection, and the engine preference decides only
    // when both are blank.
    if (const auto* preset = active_tts_voice_preset(s);
        preset && !text::is_blank(preset->provider_id)) {
        return preset->provider_id;
    }
    if (!text::is_blank(s.selected_tts_provider_id)) {
        return s.selected_tts_provider_id;
    }
    return tts_provider_for_engine_preference(s.tts_engine_preference);
}

std::optional<std::string> effective_tts_model_id(const AppSettings& s) {
    if (const auto* preset = active_tts_voice_preset(s);
        preset && !text::is_blank(preset->model_id)) {
        return preset->model_id;
    }
    // Voice ids can stand in for a model here, as they do in tts_preset_from_selection for
    // "sherpa_pack".
    for (const auto* choice :
         {&s.selected_tts_model_id, &s.selected_tts_voice_id, &s.tts_default_voice_id}) {
        if (*choice) {
            return **choice;
        }
    }
    return default_tts_model_for_provider(effective_tts_provider_id(s));
}

std::string tts_preset_label(std::string_view provider_id, std::string_view model_id,
                             const std::optional<std::string>& voice_id,
                             const std::optional<std::string>& voice_profile_id,
                             const std::optional<std::string>& voice_label_snapshot) {
    // The order of the tests is the order of preference. "system_builtin" without a voice gives
    // "System Voice" although it has a model, and "sherpa_pack" without one shows its model id.
    if (voice_label_snapshot && !text::is_blank(*voice_label_snapshot)) {
        return std::string(text::trim(*voice_label_snapshot));
    }
    if (voice_profile_id) {
        return "Cloned Voice";
    }
    if (voice_id && !text::is_blank(*voice_id)) {
        return *voice_id;
    }
    if (provider_id == "system_builtin") {
        return "System Voice";
    }
    if (!text::is_blank(model_id)) {
        return std::string(model_id);
    }
    return "Voice Preset";
}

TtsVoicePreset tts_preset_from_selection(const AppSettings& s, std::optional<std::string> id) {
    const std::string provider = text::is_blank(s.selected_tts_provider_id)
                                     ? tts_provider_for_engine_preference(s.tts_engine_preference)
                                     : s.selected_tts_provider_id;
    std::string model;
    if (s.selected_tts_model_id && !text::is_blank(*s.selected_tts_model_id)) {
        model = *s.selected_tts_model_id;
    } else if (provider == "sherpa_pack") {
        // With neither a selected nor a default voice, the provider id itself becomes the model.
        model = s.selected_tts_voice_id.value_or(s.tts_default_voice_id.value_or(provider));
    } else {
        model = default_tts_model_for_provider(provider).value_or(provider);
    }
    std::optional<std::string> voice = s.selected_tts_voice_id;
    if (!voice) {
        voice = s.tts_default_voice_id;
    }
    // Here the model doubles as the voice, so with nothing selected at all both become
    // "sherpa_pack".
    if (!voice && provider == "sherpa_pack") {
        voice = model;
    }
    voice = text::non_empty_trimmed(voice);
    const auto profile = text::non_empty_trimmed(s.selected_tts_profile_id);
    // Prefers the profile, then the voice, then a generic label. The preset's label is derived
    // from this value, so a profile shows under its own id and not as "Cloned Voice".
    const std::optional<std::string> snapshot =
        profile ? profile
                : (voice ? voice
                         : std::optional<std::string>(tts_preset_label(
                               provider, model, std::nullopt, std::nullopt, std::nullopt)));
    TtsVoicePreset preset;
    // A caller that passes an id gets a repeatable preset, as the built-in default does; otherwise
    // a random one avoids clashes.
    preset.id = id ? *id : "tts-preset-" + random::uuid_v4();
    preset.label = tts_preset_label(provider, model, voice, profile, snapshot);
    preset.provider_id = provider;
    preset.model_id = model;
    preset.voice_id = voice;
    preset.voice_profile_id = profile;
    preset.voice_label_snapshot = snapshot;
    // An outside rate is moved to the nearest limit, so 3.0 becomes 2.0.
    preset.tuning.tempo_rate = clamp_tempo(s.tts_rate);
    return preset;
}

bool select_active_tts_voice_preset(AppSettings& s, const std::optional<std::string>& wanted) {
    // Collected in a local first, because wanted may refer to the very field that is written at
    // the end.
    std::optional<std::string> active;
    if (wanted && std::ranges::any_of(s.tts_voice_presets,
                                      [&](const TtsVoicePreset& p) { return p.id == *wanted; })) {
        active = wanted;
    } else if (!s.tts_voice_presets.empty()) {
        active = s.tts_voice_presets.front().id;
    }
    // Without presets the active id is cleared, so it can't name one that is gone.
    return assign(s.tts_active_preset_id, active);
}

bool sync_tts_selection_with_active_preset(AppSettings& s) {
    if (s.tts_voice_presets.empty()) {
        return false;
    }
    // The first preset stands in when there is no active id or it matches none.
    const TtsVoicePreset* preset = &s.tts_voice_presets.front();
    if (s.tts_active_preset_id) {
        for (const auto& candidate : s.tts_voice_presets) {
            if (candidate.id == *s.tts_active_preset_id) {
                preset = &candidate;
                break;
            }
        }
    }
    const TtsVoicePreset chosen = *preset;
    bool changed = assign(s.selected_tts_provider_id, chosen.provider_id);
    changed |= assign(s.selected_tts_model_id, std::optional<std::string>(chosen.model_id));
    changed |= assign(s.selected_tts_profile_id, chosen.voice_profile_id);
    changed |= assign(s.selected_tts_voice_id, chosen.voice_id);
    // Both voice fields are written because sync_llm_selection copies the default voice over the
    // selected one for some providers and would otherwise bring back the old voice.
    changed |= assign(s.tts_default_voice_id, chosen.voice_id);
    const float rate = clamp_tempo(chosen.tuning.tempo_rate);
    // A tiny tolerance keeps float rounding from being reported as a change.
    if (std::fabs(rate - s.tts_rate) > 1.1920929e-7f) {
        s.tts_rate = rate;
        changed = true;
    }
    return changed;
}

void reconcile_api_key_status(AppSettings& s) {
    std::set<std::string> ids;
    for (const auto& provider : s.post_process_providers) {
        ids.insert(provider.id);
    }
    // Drops the status of providers that are no longer in the list.
    std::erase_if(s.post_process_api_key_status,
                  [&](const auto& entry) { return !ids.contains(entry.first); });
    for (const auto& id : ids) {
        // try_emplace leaves an existing entry alone, so a status of true survives and only new
        // providers start at false.
        s.post_process_api_key_status.try_emplace(id, false);
    }
}

}  // namespace wim_dax::settings
