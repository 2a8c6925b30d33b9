#pragma once

// The working state of one dictation run: its inputs, the effective settings and every
// intermediate text, owned by the run; other stages receive copies.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "actions/output_guards.h"
#include "actions/pipeline/pipeline_services.h"
#include "audio_toolkit/unfinished_recording.h"
#include "screen_context/screen_context_snapshot.h"
#include "settings/settings_copy.h"
#include "stt/transcription_manager.h"
#include "text_rules/post_process_result.h"
#include "text_rules/spoken_edits.h"
#include "text_rules/translation.h"

namespace wim_dax::actions::pipeline {

struct RunState {
    PipelineRun inputs;
    settings::SettingsCopy settings;  // the effective settings, taken once
    std::optional<text_rules::ActiveAppContext> target;
    stt::SharedSamples samples;
    // The recording on disk; dropping it with the run removes it.
    std::shared_ptr<audio_toolkit::UnfinishedRecording> recording_file;
    bool post_process_requested = false;
    bool post_process_will_run = false;
    bool aborted = false;
    bool preview_shown = false;
    bool prompt_applied = false;

    std::string raw_text;
    std::vector<text_rules::TimedSegment> segments;
    std::string current_text;
    std::optional<std::string> post_processed_text;
    std::optional<std::string> post_process_prompt;
    std::optional<std::string> post_process_error;  // why the refinement failed
    std::vector<std::string> dictionary_hits;
    text_rules::ContextImpactMetadata context_impact;
    std::optional<screen_context::ScreenContextSnapshot> screen_snippets;
    std::optional<std::string> screen_prompt_text;
    std::optional<text_rules::SpokenRetractionHistoryMetadata> retraction;
    SlotMap phrase_key_slots;
    std::optional<std::string> expanded_text;
    std::optional<std::string> language;
    std::optional<text_rules::TranslationOutcome> translation;
    std::string pre_model_text;
    std::optional<std::string> paste_text;
    std::string post_process_input;
    std::optional<settings::AutoSubmitKey> submit_override;

    // What the run delivers: the text to paste, which history keeps too; without one (the paste
    // was skipped), the settled text, which is still remembered for speech.
    const std::string& output_text() const { return paste_text ? *paste_text : current_text; }

    bool selection_mode() const {
        return std::holds_alternative<dictation::RewriteSelection>(inputs.mode);
    }
    const dictation::SelectionCapture* selection() const {
        const auto* rewrite = std::get_if<dictation::RewriteSelection>(&inputs.mode);
        return rewrite ? &rewrite->selection : nullptr;
    }
};

// Overlay and tray back to rest: every exit before the paste step.
void show_idle(const PipelineServices& services);

// True when the run was cancelled; tells the test seam first.
bool run_cancelled(const PipelineServices& services, const RunState& run, std::string_view label);

struct WorkerFailure {
    bool started = true;  // false: no worker thread could be started
    std::string text;
};

// Runs `work` on a blocking worker and waits for it.
std::expected<void, WorkerFailure> await_blocking(const PipelineServices& services,
                                                  std::function<void()> work);

// The end of a run whose text was settled: read-back, last output, history and paste.
void hand_off(const PipelineServices& services, RunState run);

}  // namespace wim_dax::actions::pipeline
