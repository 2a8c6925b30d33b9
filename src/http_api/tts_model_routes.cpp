/*
 * Reads the ids a request names, hands the work to the speech or download code and maps the
 * outcome to a status. Selection and pack failures get their status from the message tables below,
 * while a failed repository download is a 500 and a refused cancel a 404. Cancelling borrows no
 * model services: the domain and artifact id alone find the download.
 */
#include "http_api/tts_model_routes.h"

#include <optional>
#include <string>

#include "http_api/failure_status.h"
#include "http_api/guarded_body.h"
#include "http_api/model_route_services.h"
#include "models/download_progress.h"
#include "models/speech_services.h"
#include "models/tts_hf_download.h"
#include "platform/json/json_text.h"
#include "platform/text/trim.h"
#include "tts/model_platform/tts_selection.h"

namespace wim_dax::http_api {
namespace {

// Entries are keyed by how a message opens, so they must stay in step with the wording of the
// selection code. "Unknown TTS model 'x'" is a 404, and "TTS model 'x' is blocked." a 409. Where
// the opening alone does not settle the case, `also` names further text of the message.
constexpr CallerMistake kSelectionMistakes[] = {
    {.opening = "Unknown TTS provider '", .status = 404},
    {.opening = "Unknown TTS model '", .status = 404},
    {.opening = "TTS provider '", .status = 409, .also = "' is not available in this build"},
    {.opening = "TTS model '", .status = 409, .also = "' is blocked."},
    {.opening = "No selectable models are available for '", .status = 409},
};

constexpr CallerMistake kPackMistakes[] = {{.opening = "Unknown TTS pack '", .status = 404}};

// Trimmed; empty when absent, null or blank.
std::string given(const std::optional<std::string>& value) {
    return value ? std::string(text::trim(*value)) : std::string();
}

// A repository download reports where it was installed; a pack passes no path.
ApiResponse download_status(std::optional<std::string> path) {
    return json_response(json::dump_json_text(
        models::tts_download_status_json({.status = "ok", .path = std::move(path)})));
}

ApiResponse download_repository(const ApiRequest& request, const std::string& repo_id) {
    // The list of needs is empty, so unlike install_pack this does not ask for the speech manager.
    const auto held = model_route_services(request, {});
    if (!held) {
        return held.error();
    }
    const auto installed = models::download_tts_hf_repo(held->services, repo_id);
    if (!installed) {
        // No mistake table is consulted, so a failure caused by the repository id given is a 500
        // too.
        return api_error(500, installed.error());
    }
    return download_status(installed->string());
}

// A pack installed here registers no cancellable download.
ApiResponse install_pack(const ApiRequest& request, const std::string& pack_id) {
    const auto held = model_route_services(request, {ModelManagerNeed::Speech});
    if (!held) {
        return held.error();
    }
    if (auto installed = held->services.tts->install_tts_pack(pack_id, nullptr); !installed) {
        return failure_response(installed.error(), kPackMistakes);
    }
    return download_status(std::nullopt);
}

}  // namespace

ApiResponse tts_select_route(const ApiRequest& request) {
    std::string provider_id;
    // Left out, this reaches the selection as nullopt, which leaves the model to that code.
    // Neither id is trimmed here, unlike in the download route.
    std::optional<std::string> model_id;
    const history::JsonField fields[] = {
        {"provider_id", true, history::into(provider_id, history::read_json_string)},
        {"model_id", false, history::into(model_id, history::read_json_optional_string)}};
    if (auto allowed = read_guarded_body(request, fields); !allowed) {
        return allowed.error();
    }
    const auto held = model_route_services(request, {ModelManagerNeed::Speech});
    if (!held) {
        return held.error();
    }
    const auto selected = tts::set_tts_platform_selection(held->services, std::move(provider_id),
                                                          std::move(model_id));
    return selected ? status_ok_response() : failure_response(selected.error(), kSelectionMistakes);
}

// The repository wins when both are given.
ApiResponse tts_download_route(const ApiRequest& request) {
    // Neither field is marked as required, because either one will do; the last line of the route
    // refuses a request that gives neither. With a repo_id of "  " and a model_id of "abc", the
    // repository trims to empty and the pack "abc" is installed.
    std::optional<std::string> model_id;
    std::optional<std::string> repo_id;
    const history::JsonField fields[] = {
        {"model_id", false, history::into(model_id, history::read_json_optional_string)},
        {"repo_id", false, history::into(repo_id, history::read_json_optional_string)}};
    if (auto allowed = read_guarded_body(request, fields); !allowed) {
        return allowed.error();
    }
    if (const auto repo = given(repo_id); !repo.empty()) {
        return download_repository(request, repo);
    }
    if (const auto pack = given(model_id); !pack.empty()) {
        return install_pack(request, pack);
    }
    return api_error(400, "Either model_id or repo_id is required.");
}

ApiResponse artifact_download_cancel_route(const ApiRequest& request) {
    std::string domain;
    std::string artifact_id;
    const history::JsonField fields[] = {
        {"domain", true, history::into(domain, history::read_json_string)},
        {"artifact_id", true, history::into(artifact_id, history::read_json_string)}};
    if (auto allowed = read_guarded_body(request, fields); !allowed) {
        return allowed.error();
    }
    // Both strings are used exactly as sent, and whatever the reason for a refusal, the status is
    // 404.
    if (auto cancelled = models::cancel_artifact_download_by_key(domain, artifact_id); !cancelled) {
        return api_error(404, cancelled.error());
    }
    return status_ok_response();
}

}  // namespace wim_dax::http_api
