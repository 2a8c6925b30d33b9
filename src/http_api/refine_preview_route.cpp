/*
 * Checks the token and body, then the text itself, and only then looks for the preview service, so
 * a bad request gets its own error even while that service is gone.
 */
#include "http_api/refine_preview_route.h"

#include <optional>
#include <string>

#include "http_api/guarded_body.h"
#include "http_api/route_state.h"
#include "http_api/text_previews.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"

namespace wim_dax::http_api {

ApiResponse refine_preview_route(const ApiRequest& request) {
    std::string text;
    std::optional<std::string> app_bundle_id_override;
    const history::JsonField fields[] = {
        {"text", true, history::into(text, history::read_json_string)},
        {"app_bundle_id_override", false,
         history::into(app_bundle_id_override, history::read_json_optional_string)}};
    if (auto allowed = read_guarded_body(request, fields); !allowed) {
        return allowed.error();
    }
    // A view into `text`, which must stay alive and unchanged until `refine` returns.
    const std::string_view trimmed = text::trim(text);
    if (trimmed.empty()) {
        return api_error(400, "Text is required.");
    }
    // Counted in characters, not bytes, and after trimming: 40,000 two-byte letters pass although
    // they take 80,000 bytes, and one more is refused.
    if (text::char_count(trimmed) > kMaxRefinePreviewChars) {
        return api_error(413, "Text is too large for refine preview.");
    }
    const auto previews = request.state.managers().previews.lock();
    if (!previews) {
        return api_error(503, kNoTextPreviews);
    }
    const auto result = previews->refine(trimmed, app_bundle_id_override);
    if (!result) {
        return api_error(500, result.error());
    }
    return json_response(text_rules::post_process_result_json(*result).dump());
}

}  // namespace wim_dax::http_api
