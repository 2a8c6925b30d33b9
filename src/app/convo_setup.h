#pragma once

// The conversation controller of the running application and its commands.

#include <memory>

#include "convo/convo_controller.h"
#include "platform/bridge/command_dispatcher.h"
#include "platform/secrets/secret_store.h"
#include "platform/shell/app.h"

namespace wim_dax::app {

// Over the settings, the secret store, the desktop's clipboard and keys and the dialogs.
std::shared_ptr<convo::ConvoController> create_convo_controller(
    const shell::AppHandle& app, std::shared_ptr<secrets::SecretStore> secrets);

void register_convo_commands(const shell::AppHandle& app, platform::CommandDispatcher& dispatcher);

}  // namespace wim_dax::app
