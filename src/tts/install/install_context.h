#pragma once

// What an installation reaches outside its arguments: where progress goes, where a saved Hugging
// Face token lies, and the settings that place the model store.

#include "platform/bridge/event_sink.h"
#include "platform/secrets/secret_store.h"
#include "settings/settings_copy.h"
#include "settings/settings_types.h"

namespace wim_dax::tts::install {

struct InstallContext {
    platform::EventSink* events = nullptr;    // none: no progress events
    secrets::SecretStore* secrets = nullptr;  // none: the token comes from elsewhere only
    settings::SettingsCopy settings;
};

}  // namespace wim_dax::tts::install
