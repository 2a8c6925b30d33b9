#pragma once

// The write rules: the list, a rule saved or removed, the switch, URL capture, the order of
// precedence, a trial resolution and a preview (GET /v1/write-rules, POST /v1/write-rules and
// /v1/write-rules/{delete,enabled,url-capture-enabled,reorder,test-resolve,preview}). The
// changes answer with the whole state read back after the write.

#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

// The state without `status`.
ApiResponse write_rules_list_route(const ApiRequest& request);
ApiResponse write_rules_delete_route(const ApiRequest& request);
ApiResponse write_rules_enabled_route(const ApiRequest& request);
ApiResponse write_rules_url_capture_route(const ApiRequest& request);
ApiResponse write_rules_reorder_route(const ApiRequest& request);
// null, or the rule that would apply to the application and address sent.
ApiResponse write_rules_test_resolve_route(const ApiRequest& request);
// A rule added, or put in the place of the one with its id, after the conflict checks.
ApiResponse write_rules_save_route(const ApiRequest& request);
// The refinement of a sample text as if the rule applied; stores nothing.
ApiResponse write_rules_preview_route(const ApiRequest& request);

}  // namespace wim_dax::http_api
