#pragma once

// The pages' descriptions of the correction types that cross the command boundary.

#include <span>

#include "bindings/type_table.h"

namespace wim_dax::correction_tracker {

std::span<const bindings::TypeTable> correction_type_tables();

}  // namespace wim_dax::correction_tracker
