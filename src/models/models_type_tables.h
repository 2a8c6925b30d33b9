#pragma once

// The pages' descriptions of the models types that cross the command boundary.

#include <span>

#include "bindings/type_table.h"

namespace wim_dax::models {

std::span<const bindings::TypeTable> models_type_tables();

}  // namespace wim_dax::models
