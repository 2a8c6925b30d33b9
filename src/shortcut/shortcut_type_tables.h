#pragma once

// The pages' descriptions of the shortcut types that cross the command boundary.

#include <span>

#include "bindings/type_table.h"

namespace wim_dax::shortcut {

std::span<const bindings::TypeTable> shortcut_type_tables();

}  // namespace wim_dax::shortcut
