#pragma once

// The pages' description of the voice pack record.

#include <span>

#include "bindings/type_table.h"

namespace wim_dax::tts {

std::span<const bindings::TypeTable> tts_pack_type_tables();

}  // namespace wim_dax::tts
