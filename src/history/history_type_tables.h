#pragma once

// The pages' descriptions of the history types that cross the command boundary.

#include <span>

#include "bindings/type_table.h"

namespace wim_dax::history {

std::span<const bindings::TypeTable> history_type_tables();

}  // namespace wim_dax::history
