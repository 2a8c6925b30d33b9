#pragma once

// The pages' descriptions of the reader types that cross the command boundary.

#include <span>

#include "bindings/type_table.h"

namespace wim_dax::reader {

std::span<const bindings::TypeTable> reader_type_tables();

}  // namespace wim_dax::reader
