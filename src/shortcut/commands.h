#pragma once

// The shortcut commands of the pages, registered by name with the command dispatcher.

#include <expected>
#include <string>

#include "platform/bridge/command_dispatcher.h"
#include "shortcut/app_handle.h"

namespace wim_dax::shortcut {

// change_binding, reset_binding, suspend_binding, resume_binding, get_keyboard_implementation,
// get_binding_clashes, initialize_shortcuts, change_keyboard_implementation_setting,
// start_tolva_keys_recording and stop_tolva_keys_recording. `app` must outlive the dispatcher's use
// of them.
std::expected<void, std::string> register_shortcut_commands(platform::CommandDispatcher& dispatcher,
                                                            AppHandle& app);

}  // namespace wim_dax::shortcut
