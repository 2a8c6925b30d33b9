/*
 * Serves the text-recognition models over HTTP by wrapping the shared OCR operations in request
 * checks and JSON replies. Download and preparation share one path: read the id, take the
 * services, run the operation as a named command, then answer with the model's descriptor.
 * Selection follows the same steps but answers with a bare status. The two listings check the
 * token themselves, as they have no body to read.
 */
#include "http_api/ocr_model_routes.h"

#include <optional>
#include <string>

#include "http_api/failure_status.h"
#include "http_api/guarded_body.h"
#include "http_api/route_state.h"
#include "http_api/token_guard.h"
#include "platform/json/json_text.h"
#include "screen_context/ocr_models/ocr_commands.h"
#include "screen_context/ocr_models/ocr_model_download.h"
#include "screen_context/ocr_models/ocr_model_selection.h"

namespace wim_dax::http_api {
namespace {

namespace ocr = screen_context::ocr_models;
using Services = std::shared_ptr<const ocr::OcrCommandServices>;

constexpr std::string_view kNoOcrModels = "The OCR models are unavailable.";
// An id the catalogue does not know, and a model that cannot run before it is installed.
constexpr CallerMistake kOcrMistakes[] = {
    {.opening = "Unknown OCR catalog id: '", .status = 404},
    {.opening = "'", .status = 409, .also = "' is not installed yet"},
    {.opening = "'",
     .status = 409,
     .also = "' is installed, but its OCR runtime is not ready yet."},
};

// Returns an owning reference, so the services outlast the request even if the application lets go
// of them. The host is checked here because the routes dereference it without looking again.
std::expected<Services, ApiResponse> ocr_services(const ApiRequest& request) {
    auto services = request.state.managers().ocr_models.lock();
    if (!services || !services->host) {
        return std::unexpected(api_error(503, kNoOcrModels));
    }
    return services;
}

// The ids go to the operations as sent: no trimming, no defaults.
std::expected<std::string, ApiResponse> read_catalog_id(const ApiRequest& request) {
    std::string catalog_id;
    const history::JsonField fields[] = {
        {"catalog_id", true, history::into(catalog_id, history::read_json_string)}};
    // The guarded read comes before the services are looked up, so a refused request gets that
    // refusal and not a 503.
    if (auto allowed = read_guarded_body(request, fields); !allowed) {
        return std::unexpected(allowed.error());
    }
    return catalog_id;
}

// Texts of the catalogue come from files on disk: broken UTF-8 must not throw.
ApiResponse json_reply(const nlohmann::ordered_json& value) {
    return json_response(json::dump_json_text(value));
}

using DescriptorBody = std::function<std::expected<ocr::OcrModelDescriptor, std::string>(
    const Services&, const std::string&)>;

ApiResponse descriptor_route(const ApiRequest& request, std::string thread_name,
                             const DescriptorBody& body) {
    const auto catalog_id = read_catalog_id(request);
    if (!catalog_id) {
        return catalog_id.error();
    }
    const auto services = ocr_services(request);
    if (!services) {
        return services.error();
    }
    // The command gets its own copies of the services, the id and the operation, and so refers to
    // nothing in this stack frame.
    const auto described = ocr::run_ocr_command<ocr::OcrModelDescriptor>(
        **services, std::move(thread_name),
        [s = *services, id = *catalog_id, body] { return body(s, id); });
    if (!described) {
        // The operations report failures as text, and the table above gives the caller's mistakes
        // their status: "Unknown OCR catalog id: 'x'" is a 404, "'x' is not installed yet" a 409.
        return failure_response(described.error(), kOcrMistakes);
    }
    return json_reply(ocr::ocr_model_descriptor_json(*described));
}

}  // namespace

ApiResponse ocr_models_route(const ApiRequest& request) {
    if (auto allowed = check_token(request); !allowed) {
        return allowed.error();
    }
    const auto services = ocr_services(request);
    if (!services) {
        return services.error();
    }
    // The catalogue is built directly on this thread, not as a command. There is no id from the
    // caller to blame, so a failure is a plain 500.
    const auto catalog = ocr::build_ocr_model_catalog(*(*services)->host);
    if (!catalog) {
        return api_error(500, catalog.error());
    }
    return json_reply(ocr::ocr_model_catalog_json(*catalog));
}

ApiResponse ocr_download_route(const ApiRequest& request) {
    return descriptor_route(
        request, "api-download-ocr-model", [](const Services& s, const std::string& id) {
            // The token is fetched when the command runs, not when the request is read.
            return ocr::run_ocr_model_download(*s->host, id, s->hugging_face_token());
        });
}

ApiResponse ocr_prepare_route(const ApiRequest& request) {
    return descriptor_route(request, "api-prepare-ocr-runtime",
                            [](const Services& s, const std::string& id) {
                                return ocr::prepare_ocr_runtime(*s->host, id);
                            });
}

ApiResponse ocr_select_route(const ApiRequest& request) {
    // The field is not required, so the operation may receive an empty optional; what that selects
    // is decided there.
    std::optional<std::string> neural_model_id;
    const history::JsonField fields[] = {
        {"neural_model_id", false,
         history::into(neural_model_id, history::read_json_optional_string)}};
    if (auto allowed = read_guarded_body(request, fields); !allowed) {
        return allowed.error();
    }
    const auto services = ocr_services(request);
    if (!services) {
        return services.error();
    }
    // The id is moved into the command, which is its last use here. A selection can fail for the
    // same caller mistakes as a download, hence the same table.
    const auto selected =
        ocr::run_ocr_command<void>(**services, "api-set-ocr-model-selection",
                                   [s = *services, id = std::move(neural_model_id)] {
                                       return ocr::apply_ocr_model_selection(*s->host, id);
                                   });
    return selected ? status_ok_response() : failure_response(selected.error(), kOcrMistakes);
}

ApiResponse ocr_downloads_route(const ApiRequest& request) {
    if (auto allowed = check_token(request); !allowed) {
        return allowed.error();
    }
    // The list of active downloads is asked for without the services, so this route has no 503 of
    // its own.
    return json_reply(nlohmann::ordered_json(ocr::list_active_ocr_downloads()));
}

}  // namespace wim_dax::http_api
