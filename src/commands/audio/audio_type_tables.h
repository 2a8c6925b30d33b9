#pragma once

// The pages' descriptions of the audio types that cross the command boundary.

#include <span>

#include "bindings/type_table.h"

namespace wim_dax::commands::audio {

std::span<const bindings::TypeTable> audio_type_tables();

}  // namespace wim_dax::commands::audio
