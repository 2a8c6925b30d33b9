#pragma once

// The pages' descriptions of the tts types that cross the command boundary.

#include <span>

#include "bindings/type_table.h"

namespace wim_dax::tts {

std::span<const bindings::TypeTable> tts_type_tables();

}  // namespace wim_dax::tts
