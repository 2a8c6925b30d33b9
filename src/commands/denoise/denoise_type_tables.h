#pragma once

// The pages' description of the DeepFilterNet runtime's status.

#include <span>

#include "bindings/type_table.h"

namespace wim_dax::commands::denoise {

std::span<const bindings::TypeTable> denoise_type_tables();

}  // namespace wim_dax::commands::denoise
