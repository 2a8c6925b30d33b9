#include "http_api/routes/speak_routes.h"

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "bindings/json/json_reader.h"
#include "http_api/guarded_body.h"
#include "http_api/route_state.h"
#include "http_api/routes/speech_route_steps.h"
#include "http_api/speech_synthesis.h"
#include "settings/record_fields.h"
#include "tts/voice_preset_input.h"

namespace wim_dax::http_api {
namespace {

struct SpeechCall {
    std::string text;
    std::shared_ptr<SpeechSynthesis> speech;
};

// The steps both routes share, in their order: the body, the token, the text, the manager.
std::expected<SpeechCall, ApiResponse> read_speech_call(const ApiRequest& request,
                                                        std::span<const history::JsonField> fields,
                                                        const std::string& raw_text,
                                                        std::string_view route_path) {
    if (auto allowed = read_guarded_body(request, fields); !allowed) {
        return std::unexpected(allowed.error());
    }
    auto text = spoken_text(raw_text, route_path);
    if (!text) {
        return std::unexpected(text.error());
    }
    auto speech = request.state.managers().speech.lock();
    if (!speech) {
        return std::unexpected(api_error(503, kNoSpeechManager));
    }
    return SpeechCall{.text = std::move(*text), .speech = std::move(speech)};
}

}  // namespace

ApiResponse speak_route(const ApiRequest& request) {
    std::string raw_text;
    tts::SpeakRequest speak{.trigger = "local_api"};
    std::optional<bool> remember;
    using history::into;
    using history::read_json_optional_string;
    const history::JsonField fields[] = {
        {"text", true, into(raw_text, history::read_json_string)},
        {"locale", false, into(speak.locale, read_json_optional_string)},
        {"preferred_voice_id", false, into(speak.preferred_voice_id, read_json_optional_string)},
        {"preset_id", false, into(speak.preset_id, read_json_optional_string)},
        {"remember_last_output", false, into(remember, history::read_json_optional_bool)},
    };
    auto call = read_speech_call(request, fields, raw_text, "/v1/speak");
    if (!call) {
        return call.error();
    }
    speak.text = std::move(call->text);
    speak.remember_last_output = remember.value_or(false);
    // The manager takes the speech permit and starts the named thread itself.
    if (auto spoken = call->speech->speak(std::move(speak), "http-api-speak"); !spoken) {
        return api_error(500, spoken.error());
    }
    return status_ok_response();
}

ApiResponse synthesize_route(const ApiRequest& request) {
    std::string raw_text;
    tts::TtsRenderRequest render;
    std::optional<settings::TtsVoicePresetInput> inline_preset;
    using history::into;
    using history::read_json_optional_string;
    const history::JsonField fields[] = {
        {"text", true, into(raw_text, history::read_json_string)},
        {"locale", false, into(render.locale, read_json_optional_string)},
        {"preferred_voice_id", false, into(render.voice_id, read_json_optional_string)},
        {"preset_id", false, into(render.preset_id, read_json_optional_string)},
        {"inline_preset", false,
         into(inline_preset, bindings::read_json<std::optional<settings::TtsVoicePresetInput>>)},
    };
    auto call = read_speech_call(request, fields, raw_text, "/v1/tts/synthesize");
    if (!call) {
        return call.error();
    }
    render.text = std::move(call->text);
    if (inline_preset) {
        // Used for this call only; the inline preset wins over `preset_id` in the core.
        auto built = tts::tts_voice_preset_from_input(*inline_preset, std::nullopt);
        if (!built) {
            return api_error(400, built.error());
        }
        render.preset = std::move(*built);
    }
    render.trigger = "local_api_tts_synthesize";
    // The place in the speech queue is held until the command thread has sent its result.
    auto rendered =
        render_on_command_thread("http-api-tts-synthesize", call->speech, std::move(render));
    if (!rendered) {
        return api_error(500, rendered.error());
    }
    return synthesis_response(*rendered);
}

}  // namespace wim_dax::http_api
