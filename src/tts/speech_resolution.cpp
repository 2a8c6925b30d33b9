/*
 * Turns settings and request data into the choices speech code needs: a voice preset, an engine, a
 * language code and wording for messages. Each choice is a chain of cases tried in order, with the
 * broadest case last, so moving a step changes the outcome. The engine choice draws on the MLX
 * provider table and, for the runtime alone, on the privacy check of its address. Nothing is
 * cached here, so a later call works from the settings it is given.
 */
#include "tts/speech_resolution.h"

#include <algorithm>
#include <array>

#include <fmt/core.h>

#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "settings/field/experimental_enabled.h"
#include "settings/field/local_privacy_mode.h"
#include "settings/field/tts_voice_presets.h"
#include "settings/settings_normalization.h"
#include "settings/settings_writer.h"
#include "tts/engine_checks.h"
#include "tts/speech_model_tables.h"
#include "tts/speech_runtime_url.h"
#include "tts/tts_record_fields.h"

namespace wim_dax::tts {
namespace {

// Indexed by the enum value, so the order must follow TtsEngineKind: Sidecar has value 2 and reads
// the third name. A new engine needs its name at the same position.
constexpr std::array<std::string_view, 7> kEngineVariantNames = {
    "System", "SherpaOnnx", "Sidecar", "MlxNative", "Qwen3Native", "LfmAudioGguf", "VibeVoice",
};

bool is_blank(std::string_view text) {
    return text::trim(text).empty();
}

}  // namespace

// Also indexed by enum value, but in a separate list, so a change to the enum has to reach both.
std::string_view engine_json_name(TtsEngineKind engine) {
    return bindings::EnumNames<TtsEngineKind>::names[static_cast<std::size_t>(engine)];
}

std::string_view engine_variant_name(TtsEngineKind engine) {
    return kEngineVariantNames[static_cast<std::size_t>(engine)];
}

std::optional<settings::TtsVoicePreset> resolve_request_preset(
    const settings::AppSettings& settings, const SpeakRequest& request) {
    if (request.preset) {
        return request.preset;
    }
    // An id that matches no saved preset is not an error; the search goes on with the active
    // preset.
    if (request.preset_id) {
        if (const auto* preset = settings::find_tts_voice_preset(settings, *request.preset_id)) {
            return *preset;
        }
    }
    if (const auto* preset = settings::active_tts_voice_preset(settings)) {
        return *preset;
    }
    // front() on an empty list is undefined, so this check has to come first.
    if (settings::field::tts_voice_presets(settings).empty()) {
        return std::nullopt;
    }
    return settings::field::tts_voice_presets(settings).front();
}

std::expected<TtsEngineKind, std::string> resolve_tts_engine(
    const settings::AppSettings& settings) {
    const auto provider = effective_tts_provider_id(settings);
    if (provider == "system_builtin") {
        return TtsEngineKind::System;
    }
    if (provider == "sherpa_pack") {
        return TtsEngineKind::SherpaOnnx;
    }
    if (provider == "qwen3_native") {
        return TtsEngineKind::Qwen3Native;
    }
    // This provider and "vibevoice" get their answer from a check of their own, returned as it is.
    if (provider == "lfm_audio_gguf") {
        return lfm_audio_engine_status(settings);
    }
    if (provider == "vibevoice") {
        return vibevoice_model_status(settings, settings::field::experimental_enabled(settings));
    }
    if (is_mlx_tts_provider(provider)) {
        return TtsEngineKind::MlxNative;
    }
    // Any provider not matched above ends here, unknown ones included: "mlx_kokoro" has already
    // left for MLX, while "kokoro" arrives. Just this path uses the runtime address, so the other
    // engines are not held up by it.
    if (auto private_url = check_sidecar_url_privacy(settings::field::local_privacy_mode(settings));
        !private_url) {
        return std::unexpected(std::move(private_url.error()));
    }
    return TtsEngineKind::Sidecar;
}

// A fixed list, not derived from the model table. An unknown provider gives false here although
// resolve_tts_engine would send it to Sidecar.
bool is_runtime_hosted_provider(std::string_view provider_id) {
    constexpr std::array<std::string_view, 5> kHosted = {"xtts", "kokoro", "openvoice",
                                                         "chatterbox", "supertonic"};
    return std::ranges::find(kHosted, provider_id) != kHosted.end();
}

// A blank provider counts as absent, but a model id that is present is quoted even when empty.
std::string describe_speech_target(std::string_view provider_id,
                                   const std::optional<std::string>& model_id) {
    const auto provider = text::trim(provider_id);
    if (!provider.empty()) {
        return model_id ? fmt::format("Speech runtime '{}' with model '{}'", provider, *model_id)
                        : fmt::format("Speech runtime '{}'", provider);
    }
    return model_id ? fmt::format("Speech model '{}'", *model_id)
                    : std::string("The selected speech runtime");
}

nlohmann::json tuning_to_json(const settings::TtsVoiceTuningSettings& tuning) {
    return settings::to_json_value(tuning);
}

std::string locale_language_part(std::string_view locale) {
    // Without a separator find_first_of gives npos and the whole text is kept: "pt-BR" gives "pt",
    // "EN" gives "en", "_US" gives an empty string.
    return text::to_lower_ascii(locale.substr(0, locale.find_first_of("_-")));
}

std::string primary_language_code(const std::optional<std::string>& locale) {
    if (locale) {
        auto language = locale_language_part(*locale);
        if (!is_blank(language)) {
            return language;
        }
    }
    return "en";
}

}  // namespace wim_dax::tts
