#pragma once

// The pages' descriptions of the actions types that cross the command boundary.

#include <span>

#include "bindings/type_table.h"

namespace wim_dax::actions {

std::span<const bindings::TypeTable> actions_type_tables();

}  // namespace wim_dax::actions
