#include "http_api/reader_transform_route.h"

#include <string>

#include "http_api/guarded_body.h"
#include "http_api/route_state.h"
#include "platform/json/json_text.h"

namespace wim_dax::http_api {

ApiResponse reader_transform(const ApiRequest& request) {
    std::string text;
    std::string task;
    const history::JsonField fields[] = {
        {"text", true, history::into(text, history::read_json_string)},
        {"task", true, history::into(task, history::read_json_string)}};
    if (auto allowed = read_guarded_body(request, fields); !allowed) {
        return allowed.error();
    }
    const auto source = request.state.managers().reader_transforms.lock();
    const auto services = source ? source->reader_transform_services() : nullptr;
    if (!services) {
        return api_error(503, "Reader transforms are unavailable.");
    }
    const auto rewritten = reader::reader_transform_text(*services, text, task);
    if (!rewritten) {
        return api_error(500, rewritten.error());
    }
    return json_response(json::dump_json_text(nlohmann::ordered_json{{"text", *rewritten}}));
}

}  // namespace wim_dax::http_api
