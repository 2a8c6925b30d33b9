#pragma once

// The pages' descriptions of the file transcription types that cross the command boundary.

#include <span>

#include "bindings/type_table.h"

namespace wim_dax::file_transcription {

std::span<const bindings::TypeTable> file_transcription_type_tables();

}  // namespace wim_dax::file_transcription
