#include "http_api/correction_routes.h"

#include <functional>
#include <string>
#include <vector>

#include "http_api/body_decoder.h"
#include "http_api/body_fields.h"
#include "http_api/correction_route_store.h"
#include "http_api/route_state.h"
#include "http_api/token_guard.h"
#include "settings/unicode_text.h"

namespace wim_dax::http_api {
namespace {

using history::into;
using history::JsonField;
using StoreChange = std::function<std::expected<void, std::string>(CorrectionRouteStore&)>;

// Decoding, then the token, then `prepare` (validation giving the store call), then the change
// and the fresh list.
ApiResponse change_correction(
    const ApiRequest& request, std::span<const JsonField> fields,
    const std::function<std::expected<StoreChange, std::string>()>& prepare) {
    if (auto decoded =
            decode_body(header_value(request.headers, "Content-Type"), request.body, fields);
        !decoded) {
        return decoded.error();
    }
    if (auto allowed = check_token(request); !allowed) {
        return allowed.error();
    }
    const auto store = request.state.corrections();
    if (!store) {
        return api_error(503, "The correction store is unavailable.");
    }
    auto change = prepare();
    if (!change) {
        return api_error(400, change.error());
    }
    if (auto changed = (*change)(*store); !changed) {
        return api_error(400, changed.error());
    }
    auto corrections = store->get_corrections();
    if (!corrections) {
        return api_error(400, corrections.error());
    }
    return corrections_status_response("ok", *corrections);
}

std::expected<std::string, std::string> required_text(std::string_view field,
                                                      const std::string& value) {
    const auto trimmed = settings::trim_white_space(value);
    if (trimmed.empty()) {
        return std::unexpected(std::string(field) + " is required.");
    }
    return std::string(trimmed);
}

}  // namespace

ApiResponse corrections_status_response(std::string_view status, const std::string& corrections) {
    std::string body = R"({"status":)";
    body += nlohmann::json(status).dump();
    body += R"(,"corrections":)";
    body += corrections;
    body += '}';
    return json_response(std::move(body));
}

ApiResponse correction_disabled_apps_route(const ApiRequest& request) {
    std::int64_t id = 0;
    std::vector<std::string> bundle_ids;
    const JsonField fields[] = {{"id", true, into(id, read_json_i64)},
                                {"bundle_ids", true, into(bundle_ids, read_json_string_list)}};
    return change_correction(request, fields, [&]() -> std::expected<StoreChange, std::string> {
        std::vector<std::string> cleaned;
        for (const auto& bundle_id : bundle_ids) {
            if (const auto trimmed = settings::trim_white_space(bundle_id); !trimmed.empty()) {
                cleaned.emplace_back(trimmed);
            }
        }
        return [id, cleaned](CorrectionRouteStore& store) {
            return store.set_correction_disabled_apps(id, cleaned);
        };
    });
}

ApiResponse correction_toggle_route(const ApiRequest& request) {
    std::int64_t id = 0;
    bool active = false;
    const JsonField fields[] = {{"id", true, into(id, read_json_i64)},
                                {"active", true, into(active, history::read_json_bool)}};
    return change_correction(request, fields, [&]() -> std::expected<StoreChange, std::string> {
        return [id, active](CorrectionRouteStore& store) {
            return store.toggle_correction(id, active);
        };
    });
}

ApiResponse correction_update_route(const ApiRequest& request) {
    std::int64_t id = 0;
    std::string original;
    std::string corrected;
    const JsonField fields[] = {{"id", true, into(id, read_json_i64)},
                                {"original", true, into(original, history::read_json_string)},
                                {"corrected", true, into(corrected, history::read_json_string)}};
    return change_correction(request, fields, [&]() -> std::expected<StoreChange, std::string> {
        auto from = required_text("original", original);
        if (!from) {
            return std::unexpected(from.error());
        }
        auto to = required_text("corrected", corrected);
        if (!to) {
            return std::unexpected(to.error());
        }
        return [id, from = *from, to = *to](CorrectionRouteStore& store) {
            return store.update_correction(id, from, to);
        };
    });
}

}  // namespace wim_dax::http_api
