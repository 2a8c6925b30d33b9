#pragma once

// The pages' descriptions of the text rules types that cross the command boundary.

#include <span>

#include "bindings/type_table.h"

namespace wim_dax::text_rules {

std::span<const bindings::TypeTable> text_rules_type_tables();

}  // namespace wim_dax::text_rules
