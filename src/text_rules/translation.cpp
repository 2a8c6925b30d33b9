/*
 * Translates a transcript into the configured target language through a language model provider,
 * or decides that nothing needs translating. translate_text rules out blank text, source-only
 * output and equal languages first, then picks a route, checks provider, privacy mode and model,
 * and only then sends the text. The output mode decides how source and translation are combined.
 * Failures come back as message strings, but an empty answer falls back to the source text.
 * set_translation_provider stores the provider choice under the same privacy rule.
 */
#include "text_rules/translation.h"

#include <algorithm>

#include <fmt/core.h>

#include "core/secrets/secrets.h"
#include "llm/llm_client.h"
#include "llm/platform_calls.h"
#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "settings/field/local_privacy_mode.h"
#include "settings/field/post_process_providers.h"
#include "settings/field/translation_bilingual_layout.h"
#include "settings/field/translation_model_ids.h"
#include "settings/field/translation_output_mode.h"
#include "settings/field/translation_provider_id.h"
#include "settings/field/translation_route_preference.h"
#include "settings/field/translation_target_language.h"
#include "settings/settings_normalization.h"

namespace wim_dax::text_rules {
namespace {

using settings::AppSettings;
using settings::PostProcessProvider;
using settings::TranslationOutputMode;
using settings::TranslationRoutePreference;

constexpr std::string_view kLogTarget = "wim_dax::translation";
constexpr std::int32_t kTranslationTokenLimit = 800;
constexpr std::string_view kPrivacyRefusal =
    "Local privacy mode is enabled. Select a local translation provider.";

// Null when no provider has this id. The pointer leads into the provider list, so it is good only
// while that list is neither destroyed nor changed.
const PostProcessProvider* find_provider(const AppSettings& settings, std::string_view id) {
    const auto& providers = settings::field::post_process_providers(settings);
    const auto found = std::ranges::find(providers, id, &PostProcessProvider::id);
    return found == providers.end() ? nullptr : &*found;
}

// The result when nothing was translated: the text stands as both source and output, while route,
// target, provider and model keep their defaults.
TranslationOutcome untranslated(const std::string& text, std::optional<std::string> source,
                                bool forced) {
    return {
        .source_text = text, .text = text, .source_language = std::move(source), .forced = forced};
}

std::string compose_translation_output(const AppSettings& settings, const std::string& source,
                                       const std::string& translation, bool forced) {
    switch (settings::field::translation_output_mode(settings)) {
        case TranslationOutputMode::Bilingual:
            return settings::field::translation_bilingual_layout(settings) ==
                           settings::TranslationBilingualLayout::TranslationThenSource
                       ? fmt::format("{}\n\n{}", translation, source)
                       : fmt::format("{}\n\n{}", source, translation);
        case TranslationOutputMode::Translated:
            return translation;
        case TranslationOutputMode::Source:
            break;
    }
    // Reached in Source mode. translate_text returns early for that mode unless translation is
    // forced, so a forced call gets the translation here despite the setting.
    return forced ? translation : source;
}

// None for offline packs, which are never installed.
std::optional<TranslationRoute> choose_route(const AppSettings& settings, bool forced) {
    const auto preference = settings::field::translation_route_preference(settings);
    // Matters for Auto alone, since the WhisperEnglish preference leads to the same route in the
    // switch below. A forced call or another output mode sends Auto on to the provider.
    if (settings::field::translation_target_language(settings) == "en" && !forced &&
        settings::field::translation_output_mode(settings) == TranslationOutputMode::Translated &&
        (preference == TranslationRoutePreference::Auto ||
         preference == TranslationRoutePreference::WhisperEnglish)) {
        return TranslationRoute::WhisperEnglish;
    }
    switch (preference) {
        case TranslationRoutePreference::Auto: {
            const auto* provider =
                find_provider(settings, settings::field::translation_provider_id(settings));
            // An unknown provider counts as local here; translate_text then reports that none is
            // configured.
            return provider == nullptr || settings::is_local_provider(*provider)
                       ? TranslationRoute::LocalAi
                       : TranslationRoute::RemoteAi;
        }
        case TranslationRoutePreference::WhisperEnglish:
            return TranslationRoute::WhisperEnglish;
        case TranslationRoutePreference::LocalAi:
            return TranslationRoute::LocalAi;
        case TranslationRoutePreference::RemoteAi:
            return TranslationRoute::RemoteAi;
        case TranslationRoutePreference::OfflinePack:
            break;
    }
    return std::nullopt;
}

// A missing secret store, a failed read and an absent key all give an empty string. The request
// still goes out, so a failed read shows up only in the log.
std::string provider_key(const TranslationServices& services, const std::string& provider_id) {
    if (services.secrets == nullptr) {
        return "";
    }
    auto key = core::get_post_process_api_key(*services.secrets, provider_id);
    if (!key) {
        log::warn(kLogTarget, "Failed to load secure translation API key for provider '{}': {}",
                  provider_id, key.error());
        return "";
    }
    return key->value_or("");
}

// The answer of the provider, before trimming.
std::expected<std::optional<std::string>, std::string> ask_provider(
    const PostProcessProvider& provider, const std::string& model, const std::string& text,
    const std::string& prompt, const TranslationServices& services) {
    // This one provider is reached through the platform bridge and uses neither API key nor model
    // id. services.bridge must be set for it, whereas services.secrets may be null.
    if (provider.id != "apple_intelligence") {
        return llm::llm_chat_with_options(provider_key(services, provider.id), text,
                                          {.system_prompt = prompt}, provider, model, services.llm);
    }
    if (services.bridge->is_apple_intelligence_available() != 1) {
        return std::unexpected(
            "Apple Intelligence is not available on this system: it runs only on Apple silicon "
            "Macs.");
    }
    auto answer = llm::run_apple_llm(prompt, text, kTranslationTokenLimit, *services.bridge);
    if (!answer) {
        return std::unexpected(
            fmt::format("Apple Intelligence translation failed: {}", answer.error()));
    }
    // Wrapped because the chat call can succeed without any content; translate_text treats no
    // value and blank text alike.
    return std::optional<std::string>(std::move(*answer));
}

}  // namespace

// No value means the language is unknown: missing, blank or "auto". Other codes are trimmed and
// lowered, so " EN-us " becomes "en-us". The region stays, which makes "en-us" and "en" different
// languages to translate_text.
std::optional<std::string> normalize_language_code(const std::optional<std::string>& code) {
    if (!code) {
        return std::nullopt;
    }
    const std::string_view trimmed = text::trim(*code);
    if (trimmed.empty() || trimmed == "auto") {
        return std::nullopt;
    }
    // The two Chinese script codes keep their capitals and must skip the lowering below.
    if (trimmed == "zh-Hans" || trimmed == "zh-Hant") {
        return std::string(trimmed);
    }
    std::string lower(trimmed);
    // Changes A to Z only, whatever the locale, and leaves bytes of multi-byte characters alone.
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    });
    return lower;
}

// The target goes into the prompt exactly as given: "de" yields "Translate the user's text into
// de."
std::string translation_system_prompt(std::string_view target_language) {
    return fmt::format(
        "You are a translation engine for Wim Dax.\nTranslate the user's text into {}.\n"
        "Preserve meaning faithfully.\nPreserve URLs, email addresses, file paths, CLI flags, "
        "filenames, code tokens, product names, and acronyms verbatim when possible.\nDo not "
        "add commentary, headings, labels, or quotation marks.\nReturn only the translated text.",
        target_language);
}

std::expected<TranslationOutcome, std::string> translate_text(
    const std::optional<std::string>& source_language, const std::string& text,
    const AppSettings& settings, const TranslationServices& services, bool force_translation) {
    const std::optional<std::string> source = normalize_language_code(source_language);
    // Forcing overrides the Source output mode, but blank text is never sent.
    if (text::trim(text).empty() ||
        (!force_translation &&
         settings::field::translation_output_mode(settings) == TranslationOutputMode::Source)) {
        return untranslated(text, source, force_translation);
    }
    const auto target =
        normalize_language_code(settings::field::translation_target_language(settings));
    // Applies to forced calls too. When the source language is unknown, the text goes on to be
    // translated even if it already is in the target language.
    if (source && target && *source == *target) {
        return untranslated(text, source, force_translation);
    }
    const auto chosen = choose_route(settings, force_translation);
    if (!chosen) {
        return std::unexpected(
            "Offline translation packs are not installed yet for this language pair.");
    }
    const TranslationRoute route = *chosen;
    TranslationOutcome outcome{
        .source_text = text,
        .source_language = source,
        .target_language = settings::field::translation_target_language(settings),
        .forced = force_translation,
        .route = route};
    // On this route the incoming text is itself taken as the English translation. Returning here
    // means that no provider, model or privacy check applies.
    if (route == TranslationRoute::WhisperEnglish) {
        outcome.translated_text = text;
        outcome.text = compose_translation_output(settings, text, text, force_translation);
        return outcome;
    }
    const auto* provider =
        find_provider(settings, settings::field::translation_provider_id(settings));
    if (provider == nullptr) {
        return std::unexpected("No translation provider is configured.");
    }
    // Must stay ahead of ask_provider, which reads the key and sends the text out.
    if (settings::field::local_privacy_mode(settings) && !settings::is_local_provider(*provider)) {
        return std::unexpected(std::string(kPrivacyRefusal));
    }
    const auto model = settings::field::translation_model_ids(settings).find(provider->id);
    // The iterator is compared with end() from a second accessor call, so both calls must refer to
    // the same map.
    if (model == settings::field::translation_model_ids(settings).end() ||
        text::trim(model->second).empty()) {
        return std::unexpected(
            fmt::format("No translation model configured for provider '{}'.", provider->id));
    }
    const std::string prompt =
        translation_system_prompt(settings::field::translation_target_language(settings));
    log::debug(kLogTarget, "Translating text with provider '{}' using model '{}'", provider->id,
               model->second);
    auto answer = ask_provider(*provider, model->second, text, prompt, services);
    if (!answer) {
        return std::unexpected(answer.error());
    }
    const std::string translated(text::trim(answer->value_or("")));
    // The caller still gets usable text. The outcome prepared above is dropped, so the result
    // names no route or provider.
    if (translated.empty()) {
        log::warn(kLogTarget, "Translation provider returned empty output; using source text");
        return untranslated(text, source, force_translation);
    }
    outcome.text = compose_translation_output(settings, text, translated, force_translation);
    outcome.translated_text = translated;
    outcome.provider_id = provider->id;
    outcome.model_id = model->second;
    return outcome;
}

std::expected<void, std::string> set_translation_provider(settings::SettingsService& service,
                                                          std::string_view provider_id) {
    return service.try_update_settings(
        [&](AppSettings& settings) -> std::expected<void, std::string> {
            // Looked up in the settings being updated. Both checks come before the assignment, so
            // an error leaves the provider id as it was.
            const auto* provider = find_provider(settings, provider_id);
            if (provider == nullptr) {
                return std::unexpected(fmt::format("Provider '{}' not found", provider_id));
            }
            if (settings::field::local_privacy_mode(settings) &&
                !settings::is_local_provider(*provider)) {
                return std::unexpected(std::string(kPrivacyRefusal));
            }
            settings::field::translation_provider_id(settings) = std::string(provider_id);
            // Has to follow the assignment, so that the privacy rule is applied to the new choice.
            settings::enforce_local_privacy_providers(settings);
            return {};
        });
    return {};
}

std::string_view translation_route_name(TranslationRoute route) {
    switch (route) {
        case TranslationRoute::None:
            return "none";
        case TranslationRoute::WhisperEnglish:
            return "whisper_english";
        case TranslationRoute::LocalAi:
            return "local_ai";
        case TranslationRoute::RemoteAi:
            return "remote_ai";
    }
    // Reached only for a value outside the enum. The switch has no default, so compilers can warn
    // when a new route is not handled.
    return "none";
}

}  // namespace wim_dax::text_rules
