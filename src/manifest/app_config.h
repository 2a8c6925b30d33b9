#pragma once

#include "platform/shell/app_config.h"

namespace wim_dax::manifest {

// The configuration this program is built with.
shell::AppConfig app_config();

}  // namespace wim_dax::manifest
