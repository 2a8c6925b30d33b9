#pragma once

// The pages' descriptions of the Reader audio types that cross the command boundary.

#include <span>

#include "bindings/type_table.h"

namespace wim_dax::tts::reader_audio {

std::span<const bindings::TypeTable> reader_audio_type_tables();

}  // namespace wim_dax::tts::reader_audio
