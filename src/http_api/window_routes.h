#pragma once

// The application's windows: the navigation schema, the window list, navigation of the main
// window's page and showing the main window or a detail section.

#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

ApiResponse navigation_schema_route(const ApiRequest& request);
ApiResponse app_windows_route(const ApiRequest& request);
ApiResponse app_navigate_route(const ApiRequest& request);
ApiResponse app_show_route(const ApiRequest& request);

}  // namespace wim_dax::http_api
