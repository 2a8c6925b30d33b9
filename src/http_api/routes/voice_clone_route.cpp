#include "http_api/routes/voice_clone_route.h"

#include <algorithm>
#include <optional>
#include <string>

#include <fmt/core.h>

#include "bindings/json/json_reader.h"
#include "history/json_fields.h"
#include "http_api/guarded_body.h"
#include "http_api/route_state.h"
#include "http_api/routes/speech_route_steps.h"
#include "http_api/settings_route_access.h"
#include "http_api/speech_synthesis.h"
#include "platform/random/random.h"
#include "platform/text/trim.h"
#include "settings/field/selected_tts_model_id.h"
#include "settings/field/selected_tts_provider_id.h"
#include "settings/record_fields.h"
#include "settings/settings_copy.h"
#include "settings/settings_normalization.h"
#include "settings/settings_service.h"
#include "text_rules/phrase_key_validation.h"
#include "tts/speech_resolution.h"
#include "tts/voice_preset_input.h"
#include "tts/voice_profile_list.h"

namespace wim_dax::http_api {
namespace {

using settings::TtsVoicePreset;

struct VoiceCloneSynthesizeApiRequest {
    std::string text;
    std::string profile_id;
    std::optional<std::string> provider_id;
    std::optional<std::string> model_id;
    std::optional<std::string> voice_id;
    std::optional<std::string> label;
    std::optional<std::string> locale;
    std::optional<settings::TtsVoiceTuningSettings> tuning;
};

// The active stored preset, else the first, else the one the selection describes.
TtsVoicePreset base_preset(const settings::AppSettings& settings) {
    if (auto preset = tts::resolve_request_preset(settings, {})) {
        return std::move(*preset);
    }
    return settings::tts_preset_from_selection(settings);
}

// A value that counts as not given when blank, taken untrimmed otherwise.
std::optional<std::string> given(const std::optional<std::string>& value) {
    return text_rules::non_blank_string(value);
}

TtsVoicePreset from_base(const VoiceCloneSynthesizeApiRequest& body,
                         const settings::AppSettings& settings) {
    auto preset = base_preset(settings);
    if (auto voice = given(body.voice_id)) {
        preset.voice_id = std::move(voice);
    }
    if (auto locale = given(body.locale)) {
        preset.locale_snapshot = std::move(locale);
    }
    if (body.tuning) {
        preset.tuning = *body.tuning;
    }
    return preset;
}

TtsVoicePreset from_request(const VoiceCloneSynthesizeApiRequest& body,
                            const settings::AppSettings& settings) {
    TtsVoicePreset preset;
    if (auto provider = given(body.provider_id)) {
        preset.provider_id = std::move(*provider);
    } else if (auto selected =
                   text::non_empty_trimmed(settings::field::selected_tts_provider_id(settings))) {
        preset.provider_id = std::move(*selected);
    } else {
        preset.provider_id = "mlx_kitten_tts";
    }
    preset.model_id = given(body.model_id)
                          .value_or(settings::field::selected_tts_model_id(settings).value_or(
                              "kitten-tts-nano-0.8"));
    preset.voice_id = given(body.voice_id);
    preset.locale_snapshot = given(body.locale);
    preset.tuning = body.tuning.value_or(settings::TtsVoiceTuningSettings{});
    return preset;
}

// The clone's own ranges, wider than a saved preset's: the cloning engines take exaggeration
// up to 2 and a repetition penalty down to 0.5 whatever the provider.
void normalize_clone_preset(TtsVoicePreset& preset) {
    preset.provider_id = std::string(text::trim(preset.provider_id));
    preset.model_id = std::string(text::trim(preset.model_id));
    for (auto* field : {&preset.voice_id, &preset.voice_profile_id, &preset.voice_label_snapshot,
                        &preset.locale_snapshot, &preset.tuning.style_instructions}) {
        *field = text::non_empty_trimmed(*field);
    }
    tts::clamp_tts_tuning(preset.tuning);
    preset.tuning.repetition_penalty = std::clamp(preset.tuning.repetition_penalty, 0.5f, 3.0f);
}

TtsVoicePreset clone_preset(const VoiceCloneSynthesizeApiRequest& body,
                            const tts::TtsVoiceProfileDescriptor& profile,
                            const settings::AppSettings& settings) {
    // Only presence chooses the path: a blank provider still means "build from the request".
    auto preset = body.provider_id || body.model_id ? from_request(body, settings)
                                                    : from_base(body, settings);
    preset.id = "local-api-clone-" + random::uuid_v4();
    preset.label = given(body.label).value_or(profile.label);
    preset.voice_profile_id = profile.id;
    preset.voice_label_snapshot = profile.label;
    normalize_clone_preset(preset);
    return preset;
}

std::expected<tts::TtsVoiceProfileDescriptor, ApiResponse> find_profile(const std::string& raw_id) {
    const std::string id(text::trim(raw_id));
    if (id.empty()) {
        return std::unexpected(api_error(400, "profile_id is required."));
    }
    auto profiles = tts::list_voice_profiles();
    if (!profiles) {
        return std::unexpected(api_error(400, profiles.error()));
    }
    const auto found = std::ranges::find(*profiles, id, &tts::TtsVoiceProfileDescriptor::id);
    if (found == profiles->end()) {
        return std::unexpected(api_error(400, fmt::format("Unknown voice profile '{}'.", id)));
    }
    return std::move(*found);
}

}  // namespace

ApiResponse voice_clone_route(const ApiRequest& request) {
    VoiceCloneSynthesizeApiRequest body;
    using history::into;
    using history::read_json_optional_string;
    const history::JsonField fields[] = {
        {"text", true, into(body.text, history::read_json_string)},
        {"profile_id", true, into(body.profile_id, history::read_json_string)},
        {"provider_id", false, into(body.provider_id, read_json_optional_string)},
        {"model_id", false, into(body.model_id, read_json_optional_string)},
        {"voice_id", false, into(body.voice_id, read_json_optional_string)},
        {"label", false, into(body.label, read_json_optional_string)},
        {"locale", false, into(body.locale, read_json_optional_string)},
        {"tuning", false,
         into(body.tuning, bindings::read_json<std::optional<settings::TtsVoiceTuningSettings>>)},
    };
    if (auto allowed = read_guarded_body(request, fields); !allowed) {
        return allowed.error();
    }
    auto text = spoken_text(body.text, "voice clone synthesis");
    if (!text) {
        return text.error();
    }
    const auto profile = find_profile(body.profile_id);
    if (!profile) {
        return profile.error();
    }
    auto speech = request.state.managers().speech.lock();
    if (!speech) {
        return api_error(503, kNoSpeechManager);
    }
    const auto settings = route_settings_service(request);
    if (!settings) {
        return settings.error();
    }
    // Used for this render only: nothing is stored and the active preset stays as it is.
    auto preset = clone_preset(body, *profile, *settings::read_copy(**settings));
    tts::TtsRenderRequest render{.text = std::move(*text),
                                 .locale = preset.locale_snapshot,
                                 .voice_id = preset.voice_id,
                                 .preset = std::move(preset),
                                 .trigger = "local_api_voice_clone"};
    auto rendered = render_on_command_thread("http-api-voice-clone-synthesize", std::move(speech),
                                             std::move(render));
    if (!rendered) {
        return api_error(500, rendered.error());
    }
    return synthesis_response(*rendered);
}

}  // namespace wim_dax::http_api
