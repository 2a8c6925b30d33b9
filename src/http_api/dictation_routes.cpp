#include "http_api/dictation_routes.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "actions/dictation/transcription_coordinator.h"
#include "audio_toolkit/recording/recording_manager.h"
#include "http_api/app_control.h"
#include "http_api/guarded_body.h"
#include "http_api/route_state.h"
#include "http_api/token_guard.h"
#include "models/transcription_control.h"
#include "platform/text/trim.h"

namespace wim_dax::http_api {
namespace {

constexpr std::string_view kShortcutLabel = "Local API";
constexpr std::array<std::string_view, 3> kBindings = {"transcribe", "transcribe_with_post_process",
                                                       "rewrite_selection"};

std::string resolved_binding(const std::optional<std::string>& binding_id) {
    const auto trimmed = binding_id ? text::trim(*binding_id) : std::string_view();
    return trimmed.empty() ? std::string(kBindings.front()) : std::string(trimmed);
}

bool is_recording(const RouteState& state) {
    const auto recording = state.managers().recording.lock();
    return recording && recording->is_recording();
}

// Whether a press goes out, and the status that reports it.
std::pair<bool, std::string_view> press_for(DictationControlMode mode, bool recording) {
    switch (mode) {
        case DictationControlMode::Start:
            return recording ? std::pair{false, "already_recording"} : std::pair{true, "started"};
        case DictationControlMode::Stop:
            return recording ? std::pair{true, "stopping"} : std::pair{false, "idle"};
        case DictationControlMode::Toggle:
            break;
    }
    return {true, recording ? "stopping" : "started"};
}

}  // namespace

ApiResponse dictation_control(const ApiRequest& request, DictationControlMode mode) {
    std::optional<std::string> binding_id;
    const history::JsonField fields[] = {
        {"binding_id", false, history::into(binding_id, history::read_json_optional_string)}};
    if (auto allowed = read_guarded_body(request, fields); !allowed) {
        return allowed.error();
    }
    const std::string binding = resolved_binding(binding_id);
    if (std::find(kBindings.begin(), kBindings.end(), binding) == kBindings.end()) {
        return api_error(400, "Unsupported dictation binding '" + binding +
                                  "'. Use transcribe, transcribe_with_post_process, or "
                                  "rewrite_selection.");
    }
    const bool recording = is_recording(request.state);
    const auto coordinator = request.state.managers().coordinator.lock();
    if (!coordinator) {
        return api_error(503, "TranscriptionCoordinator is unavailable.");
    }
    const auto [press, status] = press_for(mode, recording);
    if (press) {
        coordinator->send_input(binding, kShortcutLabel, true, false);
    }
    return json_response(nlohmann::ordered_json{
        {"status", status}, {"binding_id", binding}, {"recording", recording}}
                             .dump());
}

ApiResponse dictation_start_route(const ApiRequest& request) {
    return dictation_control(request, DictationControlMode::Start);
}

ApiResponse dictation_stop_route(const ApiRequest& request) {
    return dictation_control(request, DictationControlMode::Stop);
}

ApiResponse dictation_toggle_route(const ApiRequest& request) {
    return dictation_control(request, DictationControlMode::Toggle);
}

ApiResponse dictation_status_route(const ApiRequest& request) {
    if (auto allowed = check_token(request); !allowed) {
        return allowed.error();
    }
    std::optional<std::string> model;
    if (const auto transcription = request.state.managers().transcription.lock()) {
        model = transcription->get_current_model();
    }
    return json_response(nlohmann::ordered_json{
        {"recording", is_recording(request.state)},
        {"current_model", model ? nlohmann::ordered_json(*model) : nlohmann::ordered_json()}}
                             .dump());
}

ApiResponse app_cancel_route(const ApiRequest& request) {
    if (auto allowed = check_token(request); !allowed) {
        return allowed.error();
    }
    if (const auto app = request.state.managers().app.lock()) {
        app->cancel_current_operation();
    }
    return status_ok_response();
}

}  // namespace wim_dax::http_api
