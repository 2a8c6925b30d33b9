#pragma once

// The pages' descriptions of the convo types that cross the command boundary.

#include <span>

#include "bindings/type_table.h"

namespace wim_dax::convo {

std::span<const bindings::TypeTable> convo_type_tables();

}  // namespace wim_dax::convo
