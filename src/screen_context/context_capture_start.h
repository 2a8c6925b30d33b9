#pragma once

// The screen-context manager with its capture thread "screen-context-capture", which runs
// while its host does (in the app, for the life of the process).

#include <memory>

#include "screen_context/capture_loop.h"
#include "screen_context/context_capture_manager.h"

namespace wim_dax::screen_context {

// Reports whether the backup recogniser can run, then starts the thread.
std::shared_ptr<ContextCaptureManager> start_context_capture(std::shared_ptr<CaptureLoopHost> host);

}  // namespace wim_dax::screen_context
