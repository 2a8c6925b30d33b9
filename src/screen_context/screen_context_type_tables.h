#pragma once

// The pages' descriptions of the screen context types that cross the command boundary.

#include <span>

#include "bindings/type_table.h"

namespace wim_dax::screen_context {

std::span<const bindings::TypeTable> screen_context_type_tables();

}  // namespace wim_dax::screen_context
