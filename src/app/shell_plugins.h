#pragma once

#include "platform/logging/console_filter.h"
#include "platform/shell/app_builder.h"
#include "platform/single_instance/instance_socket.h"

namespace wim_dax::app {

// Registers the shell's plugins in their fixed order: dialogs, logging, floating panels, single
// instance, file access, process control, OS information, clipboard, permission checks, opener,
// key-value store, global shortcuts, start at login, updater. Without a desktop shell each is
// its headless form. `own_request` is what a second launch hands to the running instance.
void register_shell_plugins(shell::AppBuilder& builder, log::ConsoleFilter console,
                            single_instance::InstanceRequest own_request);

}  // namespace wim_dax::app
