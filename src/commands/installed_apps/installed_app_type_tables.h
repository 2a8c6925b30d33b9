#pragma once

// The pages' description of the installed application entry.

#include <span>

#include "bindings/type_table.h"

namespace wim_dax::commands::installed_apps {

std::span<const bindings::TypeTable> installed_app_type_tables();

}  // namespace wim_dax::commands::installed_apps
