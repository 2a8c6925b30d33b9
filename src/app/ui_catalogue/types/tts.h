#pragma once

// The boundary types described under the module path "tts".

#include "app/ui_catalogue/types/module_group.h"
#include "tts/packs/pack_record_fields.h"
#include "tts/tts_record_fields.h"

namespace wim_dax::app::ui_catalogue::types {

inline constexpr ModuleGroup<tts::VoiceInfo, tts::TtsEngineKind, tts::TtsPackInfo> kTtsTypes{"tts"};

}  // namespace wim_dax::app::ui_catalogue::types
