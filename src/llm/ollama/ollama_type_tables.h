#pragma once

// The pages' descriptions of the ollama types that cross the command boundary.

#include <span>

#include "bindings/type_table.h"

namespace wim_dax::llm::ollama {

std::span<const bindings::TypeTable> ollama_type_tables();

}  // namespace wim_dax::llm::ollama
