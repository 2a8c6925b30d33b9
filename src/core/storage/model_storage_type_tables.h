#pragma once

// The pages' descriptions of the model storage types that cross the command boundary.

#include <span>

#include "bindings/type_table.h"

namespace wim_dax::core {

std::span<const bindings::TypeTable> model_storage_type_tables();

}  // namespace wim_dax::core
