#include "http_api/audio_device_routes.h"

#include <string>

#include "audio_toolkit/recording/recording_manager.h"
#include "commands/audio/audio_commands.h"
#include "http_api/guarded_body.h"
#include "http_api/route_state.h"
#include "http_api/token_guard.h"
#include "platform/json/json_text.h"

namespace wim_dax::http_api {
namespace {

using commands::audio::AudioCommandContext;
using DeviceChoice = std::expected<void, std::string> (*)(const AudioCommandContext&,
                                                          const std::string&);

std::expected<AudioCommandContext, ApiResponse> audio_context(const ApiRequest& request) {
    auto manager = request.state.managers().recording.lock();
    if (!manager) {
        return std::unexpected(api_error(503, "AudioRecordingManager is unavailable."));
    }
    return AudioCommandContext{.manager = std::move(manager)};
}

ApiResponse choose_device(const ApiRequest& request, DeviceChoice choose) {
    std::string device_name;
    const history::JsonField fields[] = {
        {"device_name", true, history::into(device_name, history::read_json_string)}};
    if (auto allowed = read_guarded_body(request, fields); !allowed) {
        return allowed.error();
    }
    const auto context = audio_context(request);
    if (!context) {
        return context.error();
    }
    if (auto chosen = choose(*context, device_name); !chosen) {
        return api_error(500, chosen.error());
    }
    return status_ok_response();
}

}  // namespace

ApiResponse audio_devices_route(const ApiRequest& request) {
    if (auto allowed = check_token(request); !allowed) {
        return allowed.error();
    }
    const auto context = audio_context(request);
    if (!context) {
        return context.error();
    }
    const auto state = commands::audio::audio_device_state(*context);
    if (!state) {
        return api_error(500, state.error());
    }
    return json_response(json::dump_json_text(*state));
}

ApiResponse audio_microphone_route(const ApiRequest& request) {
    return choose_device(request, commands::audio::set_selected_microphone);
}

ApiResponse audio_output_route(const ApiRequest& request) {
    return choose_device(request, commands::audio::set_selected_output_device);
}

ApiResponse audio_clamshell_microphone_route(const ApiRequest& request) {
    return choose_device(request, commands::audio::set_clamshell_microphone);
}

}  // namespace wim_dax::http_api
