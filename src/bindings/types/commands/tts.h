#pragma once

// The boundary types described under the module path "commands::tts" that have a table beside
// their C++ type.

#include "bindings/types/module_group.h"
#include "tts/tts_record_fields.h"

namespace wim_dax::bindings::types {

inline constexpr ModuleGroup<tts::VoiceChangerResult> kCommandsTtsTypes{"commands::tts"};

}  // namespace wim_dax::bindings::types
