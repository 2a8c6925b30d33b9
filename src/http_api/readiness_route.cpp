/*
 * Judges the settings and the loaded speech model as a fixed list of gates and answers with them
 * as JSON. The route checks the token before it reads anything, then passes the settings and the
 * loaded model's name to the report builder. The builder needs no request, and nothing is kept
 * between calls.
 */
#include "http_api/readiness_route.h"

#include <algorithm>
#include <array>
#include <chrono>

#include <nlohmann/json.hpp>

#include "actions/text_output/deliver_text.h"
#include "http_api/route_state.h"
#include "http_api/settings_route_access.h"
#include "http_api/token_guard.h"
#include "models/transcription_control.h"
#include "platform/text/trim.h"
#include "settings/field/paste_method.h"
#include "settings/field/post_process_enabled.h"
#include "settings/field/screen_context_enabled.h"
#include "settings/field/selected_model.h"

namespace wim_dax::http_api {
namespace {

// In the order they rank: the verdict is the highest among the gates.
enum class GateState { Ready, Warning, Blocked };

// `id` is only a view, so it must point at text that outlives the gate, as the literals used here
// do; `detail` owns its text because some of it is put together per call.
struct Gate {
    std::string_view id;
    GateState state;
    std::string detail;
};

std::string_view state_name(GateState state) {
    // Indexed by the enumerator's value, so the names must stay in the order of `GateState`, and a
    // new state needs its name here.
    constexpr std::array<std::string_view, 3> kNames = {"ready", "warning", "blocked"};
    return kNames[static_cast<std::size_t>(state)];
}

Gate model_gate(const std::string& selected, const std::optional<std::string>& loaded) {
    if (text::trim(selected).empty()) {
        return {"stt_model", GateState::Blocked, "No speech model is selected."};
    }
    // An empty optional equals no string, so having no model loaded ends in the warning below,
    // just as having another one loaded does.
    if (loaded == selected) {
        return {"stt_model", GateState::Ready, selected + " is loaded."};
    }
    return {"stt_model", GateState::Warning, selected + " is selected but not loaded."};
}

// The array's order is the order in the report. Only the model gate can be blocked, so the other
// three never raise the verdict above a warning.
std::array<Gate, 4> gates(const settings::AppSettings& settings,
                          const std::optional<std::string>& loaded_model) {
    const bool no_paste = settings::field::paste_method(settings) == settings::PasteMethod::None;
    return {
        model_gate(settings::field::selected_model(settings), loaded_model),
        Gate{"paste_method", no_paste ? GateState::Warning : GateState::Ready,
             "Paste method: " + std::string(actions::text_output::paste_method_log_name(
                                    settings::field::paste_method(settings)))},
        settings::field::post_process_enabled(settings)
            ? Gate{"post_processing", GateState::Warning,
                   "Refine is enabled and may add post-processing latency."}
            : Gate{"post_processing", GateState::Ready,
                   "Refine is disabled for the lowest-latency path."},
        Gate{"screen_context", GateState::Ready,
             settings::field::screen_context_enabled(settings) ? "Screen context is enabled."
                                                               : "Screen context is disabled."},
    };
}

std::uint64_t now_ms() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // A clock set before 1970 gives a negative count, which the unsigned cast would turn into a
    // huge time.
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace

std::string readiness_report_json(const settings::AppSettings& settings,
                                  const std::optional<std::string>& loaded_model) {
    GateState overall = GateState::Ready;
    auto list = nlohmann::ordered_json::array();
    for (const Gate& gate : gates(settings, loaded_model)) {
        // Enumerators compare by value: ready, warning, ready, ready gives warning.
        overall = std::max(overall, gate.state);
        list.push_back(
            {{"id", gate.id}, {"state", state_name(gate.state)}, {"detail", gate.detail}});
    }
    // The clock is read once the gates are judged.
    return nlohmann::ordered_json{
        {"overall", state_name(overall)}, {"gates", list}, {"updated_at_ms", now_ms()}}
        .dump();
}

ApiResponse readiness_route(const ApiRequest& request) {
    if (auto allowed = check_token(request); !allowed) {
        return allowed.error();
    }
    const auto settings = read_route_settings(request);
    std::optional<std::string> loaded;
    // With the manager gone, `loaded` stays empty and the report is still sent.
    if (const auto transcription = request.state.managers().transcription.lock()) {
        loaded = transcription->get_current_model();
    }
    return json_response(readiness_report_json(*settings, loaded));
}

}  // namespace wim_dax::http_api
