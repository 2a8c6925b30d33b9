#pragma once

// The pages' descriptions of the transcription commands' own records.

#include <span>

#include "bindings/type_table.h"

namespace wim_dax::commands::file_transcription {

std::span<const bindings::TypeTable> transcription_command_type_tables();

}  // namespace wim_dax::commands::file_transcription
