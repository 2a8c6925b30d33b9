#pragma once

// The pages' descriptions of the creative-audio types that cross the command boundary.

#include <span>

#include "bindings/type_table.h"

namespace wim_dax::story_studio::creative_audio {

std::span<const bindings::TypeTable> creative_audio_type_tables();

}  // namespace wim_dax::story_studio::creative_audio
