#pragma once

// The boundary types described under the module path "commands::http_api".

#include "app/ui_catalogue/types/module_group.h"
#include "http_api/http_api_status_record_fields.h"

namespace wim_dax::app::ui_catalogue::types {

inline constexpr ModuleGroup<http_api::HttpApiStatus> kCommandsHttpApiTypes{"commands::http_api"};

}  // namespace wim_dax::app::ui_catalogue::types
