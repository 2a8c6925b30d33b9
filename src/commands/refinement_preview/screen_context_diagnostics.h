#pragma once

// What the diagnostics page shows of screen context: the capture state and the newest capture
// in the manager's cache.

#include <cstdint>

#include <nlohmann/json.hpp>

#include "screen_context/context_capture_manager.h"
#include "settings/app_settings.h"

namespace wim_dax::commands::refinement_preview {

// The nine keys of the diagnostics record in order. The state is "disabled" while screen
// context is off, "pending" before the first capture, and "ready" or "stale" by the newest
// capture's age against the stale threshold.
nlohmann::ordered_json screen_context_diagnostics(screen_context::ContextCaptureManager& manager,
                                                  const settings::AppSettings& settings,
                                                  std::int64_t now_ms);

}  // namespace wim_dax::commands::refinement_preview
