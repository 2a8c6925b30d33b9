#pragma once

// The boundary types described under the module path "tts_profiles".

#include "app/ui_catalogue/types/module_group.h"
#include "tts/tts_record_fields.h"

namespace wim_dax::app::ui_catalogue::types {

inline constexpr ModuleGroup<tts::TtsVoiceProfileDescriptor> kTtsProfilesTypes{"tts_profiles"};

}  // namespace wim_dax::app::ui_catalogue::types
