#pragma once

// The pages' descriptions of the story studio types that cross the command boundary.

#include <span>

#include "bindings/type_table.h"

namespace wim_dax::story_studio {

std::span<const bindings::TypeTable> story_studio_type_tables();

}  // namespace wim_dax::story_studio
