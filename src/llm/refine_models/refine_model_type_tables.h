#pragma once

// The pages' descriptions of the refine model types that cross the command boundary.

#include <span>

#include "bindings/type_table.h"

namespace wim_dax::llm::refine_models {

std::span<const bindings::TypeTable> refine_model_type_tables();

}  // namespace wim_dax::llm::refine_models
