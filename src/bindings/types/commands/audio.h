#pragma once

// The boundary types described under the module path "commands::audio".

#include "audio_toolkit/recording/feedback_sounds_record_fields.h"
#include "bindings/types/module_group.h"
#include "commands/audio/audio_record_fields.h"

namespace wim_dax::bindings::types {

inline constexpr ModuleGroup<commands::audio::AudioDevice, audio_toolkit::recording::CustomSounds>
    kCommandsAudioTypes{"commands::audio"};

}  // namespace wim_dax::bindings::types
