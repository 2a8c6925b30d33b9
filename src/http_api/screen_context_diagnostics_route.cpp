/*
 * Answers with the capture manager's diagnostics as JSON, once the token check has passed and the
 * manager is found to be alive.
 */
#include "http_api/screen_context_diagnostics_route.h"

#include "http_api/route_state.h"
#include "http_api/token_guard.h"
#include "platform/json/json_text.h"
#include "screen_context/context_capture_manager.h"

namespace wim_dax::http_api {

ApiResponse screen_context_diagnostics_route(const ApiRequest& request) {
    if (auto allowed = check_token(request); !allowed) {
        return allowed.error();
    }
    // Shared ownership keeps the manager alive while its diagnostics are read; one that is already
    // gone gives 503.
    const auto manager = request.state.managers().screen_context.lock();
    if (!manager) {
        return api_error(503, "ContextCaptureManager is unavailable.");
    }
    const auto diagnostics =
        manager->screen_context_history_metadata(screen_context::wall_clock_ms());
    return json_response(json::dump_json_text(screen_context::diagnostics_json(diagnostics)));
}

}  // namespace wim_dax::http_api
