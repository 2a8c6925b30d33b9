/*
 * Asks the core for its settings on each call, so nothing is cached.
 */
#include "tts/commands/speech_core.h"

#include "settings/app_settings.h"

namespace wim_dax::tts::commands {

settings::SettingsCopy settings_copy(SpeechCore& core) {
    return settings::SettingsCopy(core.settings());
}

}  // namespace wim_dax::tts::commands
