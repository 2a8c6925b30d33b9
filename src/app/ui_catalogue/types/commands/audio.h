#pragma once

// The boundary types described under the module path "commands::audio".

#include "app/ui_catalogue/types/module_group.h"
#include "audio_toolkit/recording/feedback_sounds_record_fields.h"
#include "commands/audio/audio_record_fields.h"

namespace wim_dax::app::ui_catalogue::types {

inline constexpr ModuleGroup<commands::audio::AudioDevice, audio_toolkit::recording::CustomSounds>
    kCommandsAudioTypes{"commands::audio"};

}  // namespace wim_dax::app::ui_catalogue::types
