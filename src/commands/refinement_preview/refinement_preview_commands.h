#pragma once

// The refinement settings' and diagnostics pages' commands: refinement of a sample text, the
// answer to a preview the dictation shows, how the refinement router sees a text, the
// screen-context state, the front application, and whether the on-device model can be used.

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "actions/dictation/dictation_layers.h"
#include "actions/post_process.h"
#include "platform/bridge/command_dispatcher.h"
#include "post_processing/preview_manager.h"
#include "screen_context/context_capture_manager.h"
#include "settings/settings_service.h"

namespace wim_dax::commands::refinement_preview {

struct RefinementPreviewServices {
    settings::SettingsService& settings;
    // The model clients a dictation refines with.
    actions::PostProcessServices post_process;
    std::shared_ptr<post_processing::PreviewManager> previews;
    // None while no capture manager is registered.
    std::shared_ptr<screen_context::ContextCaptureManager> context;
    std::shared_ptr<actions::dictation::FrontApplication> front_app;
};

// The route, word count, six cue flags and score of `text`, in that key order.
nlohmann::ordered_json debug_analyze_post_process_route(const std::string& text);

// The six commands. `services` must outlive the dispatcher's use of them.
std::expected<void, std::string> register_refinement_preview_commands(
    platform::CommandDispatcher& dispatcher, const RefinementPreviewServices& services);

}  // namespace wim_dax::commands::refinement_preview
