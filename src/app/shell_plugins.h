#pragma once

#include "platform/log/console_filter.h"
#include "platform/shell/app_builder.h"
#include "platform/single_instance/instance_socket.h"
#include "platform/single_instance/single_instance.h"

namespace wim_dax::app {

// Names another release endpoint than the configured one (a test's fake server).
inline constexpr const char* kUpdateEndpointVariable = "WIM_DAX_UPDATE_ENDPOINT";

// Where this application's single running instance is found.
single_instance::SingleInstanceOptions app_instance_options();

// Registers the shell's plugins in their fixed order: dialogs, logging, floating panels, single
// instance, file access, process control, OS information, clipboard, permission checks, opener,
// key-value store, global shortcuts, start at login, updater. Without a desktop shell each is
// its headless form (the updater and process control work either way). `own_request` is what a
// second launch hands to the running instance.
void register_shell_plugins(shell::AppBuilder& builder, log::ConsoleFilter console,
                            single_instance::InstanceRequest own_request);

}  // namespace wim_dax::app
