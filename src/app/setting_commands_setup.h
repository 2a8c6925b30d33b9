#pragma once

// The setting commands of the settings page on the dispatcher, with the services they keep.

#include <memory>

#include "models/model_services.h"
#include "platform/bridge/command_dispatcher.h"
#include "platform/secrets/secret_store.h"
#include "platform/shell/app.h"

namespace wim_dax::app {

// Registers the commands of every setting area; the services live in the application state.
void register_setting_commands(const shell::AppHandle& app, platform::CommandDispatcher& dispatcher,
                               std::shared_ptr<secrets::SecretStore> secrets,
                               models::ModelServices storage);

}  // namespace wim_dax::app
