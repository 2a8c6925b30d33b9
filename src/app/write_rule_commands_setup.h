#pragma once

// The write-rule commands of the pages, over the settings, the dictation's text stages and the
// front browser's address.

#include "platform/bridge/command_dispatcher.h"
#include "platform/shell/app.h"

namespace wim_dax::app {

void register_write_rule_commands(const shell::AppHandle& app,
                                  platform::CommandDispatcher& dispatcher);

}  // namespace wim_dax::app
