#pragma once

// The pages' descriptions of the speech analysis types that cross the command boundary.

#include <span>

#include "bindings/type_table.h"

namespace wim_dax::speech_analysis {

std::span<const bindings::TypeTable> speech_analysis_type_tables();

}  // namespace wim_dax::speech_analysis
