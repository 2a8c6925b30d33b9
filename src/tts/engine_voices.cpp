/*
 * Picks the voice that speaks a request and tells custom voice ids from ids that name models,
 * packs, engines or providers. The choice runs from the most specific wish to the least: the
 * request, the saved settings, the locale, then the fallback the caller asked for. An id that
 * names no listed voice is passed over rather than reported, so a stale setting cannot block a
 * later step. The lookups return pointers into the caller's list, and the chosen voice is copied
 * out.
 */
#include "tts/engine_voices.h"

#include <algorithm>
#include <array>

#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "settings/field/selected_tts_model_id.h"
#include "settings/field/selected_tts_voice_id.h"
#include "settings/field/tts_default_voice_id.h"
#include "tts/speech_model_tables.h"

namespace wim_dax::tts {
namespace {

// Ids that name something other than a voice: Qwen3 models, the built-in voice packs and the
// provider and engine ids (the model tables give the rest).
constexpr std::array<std::string_view, 28> kNotVoices = {
    "__auto__",
    "qwen3-tts-0.6b",
    "qwen3-0.6b-base",
    "qwen3-tts-1.7b-base",
    "qwen3-0.6b-customvoice",
    "qwen3-1.7b-customvoice",
    "qwen3-tts-0.6b-customvoice",
    "qwen3-tts-1.7b-customvoice",
    "tts-sherpa-en-us-lessac-medium",
    "tts-sherpa-en-us-amy-medium",
    "tts-sherpa-en-gb-alan-medium",
    "tts-sherpa-de-de-thorsten-medium",
    "tts-sherpa-es-es-davefx-medium",
    "tts-sherpa-fr-fr-siwis-medium",
    "tts-sherpa-it-it-paola-medium",
    "tts-sherpa-pt-br-faber-medium",
    "tts-sherpa-zh-cn-melo",
    "system_builtin",
    "sherpa_pack",
    "local_sidecar_api",
    "qwen3_native",
    "lfm_audio_gguf",
    "xtts",
    "xtts-v2",
    "kokoro",
    "supertonic",
    "supertonic-3",
    "vibevoice",
};

bool is_blank(std::string_view text) {
    return text::trim(text).empty();
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return text::to_lower_ascii(a) == text::to_lower_ascii(b);
}

// The match is exact, case included. The pointer is valid only while the caller's vector is
// unchanged.
const VoiceInfo* find_voice(const std::vector<VoiceInfo>& voices, std::string_view id) {
    const auto found = std::ranges::find(voices, id, &VoiceInfo::id);
    return found == voices.end() ? nullptr : &*found;
}

// Two passes let an exact locale beat a language match listed earlier. With voices en-GB then
// en-US, "en-us" finds en-US in the first pass, while "en-AU" falls to the second and takes en-GB,
// the first that shares its language. Voices without a locale are never matched.
const VoiceInfo* find_by_locale(const std::vector<VoiceInfo>& voices, std::string_view locale) {
    for (const auto& voice : voices) {
        if (voice.locale && same_ignoring_case(*voice.locale, locale)) {
            return &voice;
        }
    }
    const auto language = locale_language_part(locale);
    for (const auto& voice : voices) {
        if (voice.locale && locale_language_part(*voice.locale) == language) {
            return &voice;
        }
    }
    return nullptr;
}

bool is_builtin_id(std::string_view id) {
    if (std::ranges::find(kNotVoices, id) != kNotVoices.end() || find_sidecar_tts_model(id) ||
        find_mlx_tts_model(id) || is_mlx_tts_provider(id)) {
        return true;
    }
    // The fixed list is compared exactly, but these two placeholders count in any case, so
    // "Default" is no voice either.
    return same_ignoring_case(id, "default") || same_ignoring_case(id, "automatic");
}

}  // namespace

std::optional<VoiceInfo> choose_engine_voice(const std::vector<VoiceInfo>& voices,
                                             const settings::AppSettings& settings,
                                             const std::optional<std::string>& locale,
                                             const std::optional<std::string>& voice_id,
                                             UnmatchedVoice unmatched) {
    if (voices.empty()) {
        return std::nullopt;
    }
    if (voice_id) {
        if (const auto* voice = find_voice(voices, *voice_id)) {
            return *voice;
        }
    }
    // The order is the priority: the selected voice, then the selected model id tried as a voice
    // id, then the default voice. A set value that is not in the list lets the next one have its
    // turn.
    for (const auto* setting : {&settings::field::selected_tts_voice_id(settings),
                                &settings::field::selected_tts_model_id(settings),
                                &settings::field::tts_default_voice_id(settings)}) {
        if (*setting && !is_blank(**setting)) {
            if (const auto* voice = find_voice(voices, **setting)) {
                return *voice;
            }
        }
    }
    if (locale) {
        if (const auto* voice = find_by_locale(voices, *locale)) {
            return *voice;
        }
    }
    if (unmatched == UnmatchedVoice::EngineDefault) {
        return std::nullopt;
    }
    // Relies on the early return for an empty list, since front() needs at least one element.
    return voices.front();
}

bool is_custom_mlx_voice_id(std::string_view id) {
    // Trimmed first, so a padded built-in id is still recognised and an id of spaces alone is not
    // custom.
    const auto trimmed = text::trim(id);
    return !trimmed.empty() && !is_builtin_id(trimmed);
}

}  // namespace wim_dax::tts
