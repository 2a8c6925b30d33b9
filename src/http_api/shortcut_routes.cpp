/*
 * Changes or resets one shortcut binding through the application's ShortcutBindings. Both routes
 * go through answer_binding and differ only in whether a binding is required and which method is
 * called. The application's object is not owned here, so it is looked up anew for each request.
 */
#include "http_api/shortcut_routes.h"

#include <functional>
#include <optional>
#include <string>

#include "http_api/guarded_body.h"
#include "http_api/route_state.h"
#include "http_api/shortcut_bindings.h"
#include "platform/json/json_text.h"
#include "platform/text/trim.h"

namespace wim_dax::http_api {
namespace {

using BindingCall = std::function<std::expected<shortcut::BindingResponse, std::string>(
    ShortcutBindings&, const std::string& id, const std::string& binding)>;

// The body, the token, the binding's own check, then `call` with the id as sent and the
// binding trimmed.
ApiResponse answer_binding(const ApiRequest& request, bool binding_required,
                           const BindingCall& call) {
    std::string id;
    std::optional<std::string> binding;
    const history::JsonField fields[] = {
        {"id", true, history::into(id, history::read_json_string)},
        {"binding", false, history::into(binding, history::read_json_optional_string)}};
    if (auto allowed = read_guarded_body(request, fields); !allowed) {
        return allowed.error();
    }
    // A missing binding and one of blanks alone both end up as "", so the single emptiness test
    // below covers both; a reset passes with either.
    const std::string trimmed(binding ? text::trim(*binding) : "");
    if (binding_required && trimmed.empty()) {
        return api_error(400, "binding is required.");
    }
    // The locked pointer is kept until the function returns, so the application's object cannot be
    // destroyed during the call.
    const auto shortcuts = request.state.managers().shortcuts.lock();
    if (!shortcuts) {
        return api_error(503, "The shortcuts are unavailable.");
    }
    auto response = call(*shortcuts, id, trimmed);
    // A refused change is reported as 400 with the text the call returned, while absent shortcuts
    // give 503.
    if (!response) {
        return api_error(400, response.error());
    }
    return json_response(json::dump_json_text(shortcut::binding_response_json(*response)));
}

}  // namespace

ApiResponse shortcut_change_route(const ApiRequest& request) {
    return answer_binding(
        request, true,
        [](ShortcutBindings& shortcuts, const std::string& id, const std::string& binding) {
            return shortcuts.change_binding(id, binding);
        });
}

// Any binding in the body is ignored: the default is applied.
ApiResponse shortcut_reset_route(const ApiRequest& request) {
    return answer_binding(
        request, false, [](ShortcutBindings& shortcuts, const std::string& id, const std::string&) {
            return shortcuts.reset_binding(id);
        });
}

}  // namespace wim_dax::http_api
