/*
 * Wraps the application's current settings in a SettingsCopy for the caller.
 */
#include "tts/speech/speech_app.h"

#include "settings/app_settings.h"

namespace wim_dax::tts {

settings::SettingsCopy settings_copy(SpeechApp& app) {
    return settings::SettingsCopy(app.get_settings());
}

}  // namespace wim_dax::tts
