/*
 * Answers the three voice preset requests by passing the guard, finding the settings service and
 * running one preset command on it. The guard comes first in each, so a refused request reaches
 * neither the settings nor the commands. The two requests that change presets share one way of
 * answering, in which a refusal by the command counts as the caller's mistake, while a failed
 * listing counts as the server's own.
 */
#include "http_api/routes/voice_preset_routes.h"

#include <string>

#include "history/json_fields.h"
#include "http_api/guarded_body.h"
#include "http_api/record_response.h"
#include "http_api/settings_route_access.h"
#include "http_api/token_guard.h"
#include "settings/record_fields.h"
#include "settings/settings_types.h"
#include "tts/commands/voice_preset_commands.h"
#include "tts/voice_profile_list.h"

namespace wim_dax::http_api {
namespace {

// The changed preset as stored, or the command's refusal as 400.
ApiResponse preset_answer(const tts::commands::PresetResult& preset) {
    if (!preset) {
        return api_error(400, preset.error());
    }
    return record_response(*preset);
}

}  // namespace

// The commands run on the request's own worker: a few small files and one settings write.
ApiResponse voice_preset_list_route(const ApiRequest& request) {
    if (auto allowed = check_token(request); !allowed) {
        return allowed.error();
    }
    const auto settings = route_settings_service(request);
    if (!settings) {
        return settings.error();
    }
    const auto presets = tts::commands::list_tts_voice_presets(**settings, tts::voice_profile_ids);
    if (!presets) {
        // The caller sends no preset data here that could be wrong, hence 500 and not the 400 of
        // the changing routes.
        return api_error(500, presets.error());
    }
    return record_response(*presets);
}

ApiResponse voice_preset_create_route(const ApiRequest& request) {
    const auto input = read_guarded_record<settings::TtsVoicePresetInput>(request);
    if (!input) {
        // The error is already a finished response, so it goes out unchanged.
        return input.error();
    }
    const auto settings = route_settings_service(request);
    if (!settings) {
        return settings.error();
    }
    return preset_answer(tts::commands::create_tts_voice_preset(**settings, *input));
}

ApiResponse voice_preset_activate_route(const ApiRequest& request) {
    std::string preset_id;
    // The field writes into preset_id while the body is read, so the string has to be declared
    // before it and outlive the read.
    const history::JsonField fields[] = {
        {"preset_id", true, history::into(preset_id, history::read_json_string)},
    };
    if (auto allowed = read_guarded_body(request, fields); !allowed) {
        return allowed.error();
    }
    const auto settings = route_settings_service(request);
    if (!settings) {
        return settings.error();
    }
    // Compared as sent: "id " names no preset even when "id" does.
    return preset_answer(tts::commands::set_active_tts_voice_preset(**settings, preset_id));
}

}  // namespace wim_dax::http_api
