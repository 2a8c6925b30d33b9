#pragma once

// The post-stop road of one dictation: stop the capture, transcribe, shape the transcript,
// translate, refine or rewrite the selection, guard the output and hand it to the paste step
// and the history. Every stage checks whether the run was cancelled.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/pipeline/pipeline_services.h"
#include "platform/bridge/event_sink.h"
#include "settings/settings_types.h"

namespace wim_dax::actions::pipeline {

// The task body; results leave through events, the paste step and the history.
void run_dictation_pipeline(const PipelineServices& services, PipelineRun run);

// The recognition hints of a dictation still being recorded into `target`, gathered as its run
// gathers them after the stop; none for a model that takes no hints.
std::optional<std::vector<std::string>> live_recognition_hints(
    const PipelineServices& services, const dictation::DictationTarget& target);

// A translation is shown before pasting when a setting asks for it or its output has more
// than 1,200 characters.
bool should_preview_translation(const settings::AppSettings& settings, std::string_view output);

// Sends `message` as a JSON string to every window; a refused event is dropped.
void emit_text_event(platform::EventSink& events, std::string_view event, std::string_view message);

}  // namespace wim_dax::actions::pipeline
