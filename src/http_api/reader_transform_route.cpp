/*
 * Passes the text and task from a guarded body to the Reader's transform and answers with the
 * rewritten text. The services are looked up at each request, and their absence is 503. A failed
 * transform gets its status from the table of message openings, which separates bad input (400)
 * from a setup that cannot run it (409).
 */
#include "http_api/reader_transform_route.h"

#include <string>

#include "http_api/failure_status.h"
#include "http_api/guarded_body.h"
#include "http_api/reader_transform_source.h"
#include "http_api/route_state.h"
#include "platform/json/json_text.h"

namespace wim_dax::http_api {
namespace {

// What the caller sent, and a setup that lets no transform run.
constexpr CallerMistake kTransformMistakes[] = {
    {.opening = "Unknown Reader transform task: ", .status = 400},
    {.opening = "There is no document text to transform.", .status = 400},
    {.opening = "No AI provider is configured.", .status = 409},
    {.opening = "Local privacy mode is on.", .status = 409},
    {.opening = "No model is selected for ", .status = 409},
};

}  // namespace

ApiResponse reader_transform(const ApiRequest& request) {
    std::string text;
    std::string task;
    const history::JsonField fields[] = {
        {"text", true, history::into(text, history::read_json_string)},
        {"task", true, history::into(task, history::read_json_string)}};
    if (auto allowed = read_guarded_body(request, fields); !allowed) {
        return allowed.error();
    }
    // Held in a local so that the source stays alive until the transform has returned.
    const auto source = request.state.managers().reader_transforms.lock();
    const auto services = source ? source->reader_transform_services() : nullptr;
    if (!services) {
        return api_error(503, "Reader transforms are unavailable.");
    }
    // Neither an empty text nor an unknown task is tested in this route; the table above maps the
    // messages for them to 400.
    const auto rewritten = reader::reader_transform_text(*services, text, task);
    if (!rewritten) {
        return failure_response(rewritten.error(), kTransformMistakes);
    }
    return json_response(json::dump_json_text(nlohmann::ordered_json{{"text", *rewritten}}));
}

}  // namespace wim_dax::http_api
