#pragma once

// The pages' descriptions of the meeting types that cross the command boundary.

#include <span>

#include "bindings/type_table.h"

namespace wim_dax::app {

std::span<const bindings::TypeTable> meeting_type_tables();

}  // namespace wim_dax::app
