#pragma once

// The selection actions of the running application, with the services of the moment.

#include <memory>

#include "platform/shell/app.h"

namespace wim_dax::app {

// Starts the translation of the selection on the blocking pool and returns at once; before
// set-up made what it needs, it logs why nothing happens.
void start_translate_selection(const std::weak_ptr<shell::App>& app);

}  // namespace wim_dax::app
