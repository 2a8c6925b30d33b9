#pragma once

// The engines of the engine package behind the manager's runner interfaces, run in this
// process. Only the composition root and the tests that hear real models link them, so that a
// change inside an engine relinks those alone.

#include <memory>

#include "stt/engine_runners.h"

namespace wim_dax::stt::in_process {

std::shared_ptr<EngineLoader> engine_loader();

}  // namespace wim_dax::stt::in_process
