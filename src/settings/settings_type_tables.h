#pragma once

// The pages' descriptions of the settings records and enumerations, made from the records' field
// tables and the enumerations' stored names.

#include <span>

#include "bindings/type_table.h"

namespace wim_dax::settings {

std::span<const bindings::TypeTable> settings_type_tables();

}  // namespace wim_dax::settings
