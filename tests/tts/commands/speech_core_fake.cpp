#include "tts/commands/speech_core_fake.h"

#include "settings/app_settings.h"

namespace wim_dax::tts::commands {

// Apart from the header: a record returned by value needs its definition.
settings::AppSettings FakeSpeechCore::settings() {
    return settings_.get_settings();
}

}  // namespace wim_dax::tts::commands
