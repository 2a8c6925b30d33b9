#pragma once

// The post-stop pipeline of the running application. Its services are gathered at every
// stop from the application state, so a dictation sees the managers as they are then.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/dictation/dictation_state.h"
#include "actions/selection/selection_actions.h"
#include "app/local_llm_runtime.h"
#include "platform/secrets/secret_store.h"
#include "platform/shell/app.h"
#include "text_rules/preview_text_stages.h"

namespace wim_dax::app {

// The parts every run shares: the model clients, the secret store and the desktop readers.
// Registered once set-up has the local model server.
void register_dictation_pipeline_parts(const shell::AppHandle& app,
                                       std::shared_ptr<secrets::SecretStore> secrets,
                                       const std::shared_ptr<LocalLlmRuntime>& local_llm);

// Translation through the model clients every run shares; empty before they are registered.
// `forced` translates whatever the output mode (the selection shortcut asks for one).
actions::selection::TranslateText shared_translation(const shell::AppHandle& app, bool forced);

// The dictation's text stages over the model clients every run shares, for previews; null
// before they are registered.
std::shared_ptr<text_rules::PreviewTextStages> shared_preview_text_stages(
    const shell::AppHandle& app);

// The settings page's refinement preview over the model clients every run shares; a sentence
// saying so before they are registered.
std::expected<text_rules::PostProcessResult, std::string> preview_refinement(
    const shell::AppHandle& app, std::string_view text,
    const std::optional<std::string>& app_bundle_id_override);

// The recognition hints of the binding's dictation that has just started, for its utterances
// heard while it is recorded: gathered at each call into the target the start found, as the
// run gathers them after the stop; none once the application is gone.
std::function<std::optional<std::vector<std::string>>()> live_recognition_hints(
    const std::weak_ptr<shell::App>& app, const std::string& binding_id);

// Spawns the pipeline for a stopped dictation on the blocking pool and returns at once.
void start_dictation_pipeline(const std::weak_ptr<shell::App>& app,
                              actions::dictation::PipelineRequest request);

}  // namespace wim_dax::app
