#pragma once

// The making of the built-in recogniser's speech asset: at start-up on a thread of its own when
// neither place holds it, and by the set-up's `wim_dax speech-asset` into the resource folder.

#include "platform/shell/app.h"

namespace wim_dax::app {

// Starts the "speech-asset" thread, owned by a managed object that cancels and joins it when
// the application ends. Called once the model manager is managed.
void start_speech_asset_provisioning(const shell::AppHandle& app);

// The set-up's command: makes the asset into the resource folder unless it is there with its
// stamp, and says what it did on standard output. 0 when the asset is ready; otherwise 1, with
// the reason and that the program fetches it at its first start on standard error.
int make_shared_speech_asset();

}  // namespace wim_dax::app
