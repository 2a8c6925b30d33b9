#pragma once

// What the diagnostics page shows of screen context: the capture state and the newest capture
// in the manager's cache.

#include <cstdint>

#include <nlohmann/json.hpp>

#include "screen_context/context_capture_manager.h"

namespace wim_dax::commands::refinement_preview {

// The keys of the capture manager's diagnostics record in order.
nlohmann::ordered_json screen_context_diagnostics(screen_context::ContextCaptureManager& manager,
                                                  std::int64_t now_ms);

}  // namespace wim_dax::commands::refinement_preview
