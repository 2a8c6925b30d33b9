#pragma once

// The write rules: the list, a rule removed, the switch, URL capture, the order of precedence and a
// trial resolution (GET /v1/write-rules, POST
// /v1/write-rules/{delete,enabled,url-capture-enabled,reorder,test-resolve}). The changes answer
// with the whole state read back after the write.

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

}  // namespace wim_dax::http_api
