/*
 * Turns the capture manager's history metadata, requested for the time `now_ms`, into the JSON
 * record that the diagnostics command answers.
 */
#include "commands/refinement_preview/screen_context_diagnostics.h"

namespace wim_dax::commands::refinement_preview {

nlohmann::ordered_json screen_context_diagnostics(screen_context::ContextCaptureManager& manager,
                                                  std::int64_t now_ms) {
    return screen_context::diagnostics_json(manager.screen_context_history_metadata(now_ms));
}

}  // namespace wim_dax::commands::refinement_preview
