#pragma once

// The refine installs in progress, by model id, each with the flag that cancels it.

#include <string>
#include <string_view>
#include <vector>

#include "models/active_downloads.h"
#include "models/download_progress.h"
#include "platform/bridge/event_sink.h"

namespace wim_dax::llm::refine_models {

using ActiveRefineInstalls = models::ActiveDownloads;

ActiveRefineInstalls& active_refine_installs();

std::vector<std::string> get_active_refine_installs();

// Raises the install's flag and announces "cancelling"; an id not installing is left alone.
void cancel_refine_model_install(platform::EventSink& events, std::string_view model_id);

}  // namespace wim_dax::llm::refine_models
