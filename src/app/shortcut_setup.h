#pragma once

// The global shortcuts joined to the application: the shortcut handle over the settings, the
// desktop's two keyboard back ends, the coordinator, the recording manager and the one action
// map; the shortcut and refinement setting commands on the dispatcher; the start-up
// registration of every binding.

#include <memory>

#include "platform/shell/app.h"
#include "shortcut/app_handle.h"

namespace wim_dax::app {

// Makes the shortcut handle, registers its commands and, on an X11 desktop, starts the stored
// back end with every binding. Elsewhere it stores `shell` and logs once why no shortcut works.
// Needs the settings, the coordinator and the recording manager.
void start_global_shortcuts(const shell::AppHandle& app, bool desktop);

// The desktop's keys on X11; without a desktop a source that reads nothing.
std::shared_ptr<platform::keyboard::KeyInputBackend> desktop_key_input(bool desktop);

// The shortcut handle; none before start_global_shortcuts.
std::shared_ptr<shortcut::AppHandle> global_shortcuts(const shell::App& app);

// The cancel binding of a running recording, on the active back end; nothing without a handle.
void register_cancel_shortcut(const shell::App& app);
void unregister_cancel_shortcut(const shell::App& app);

// From now on every key event is dropped.
void stop_global_shortcuts(const shell::App& app);

}  // namespace wim_dax::app
