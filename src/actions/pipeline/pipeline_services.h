#pragma once

// What one post-stop dictation run reaches: the dictation layers, the managers, the models
// that refine and translate, the desktop it reads and the services that follow a delivery.
// The application fills them with its real parts; tests with real managers over temporary
// folders and recording layers.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "actions/dictation/dictation_app.h"
#include "actions/dictation/dictation_state.h"
#include "actions/dictation/processing_completion.h"
#include "actions/readback.h"
#include "actions/selection/selection_actions.h"
#include "actions/selection/selection_capture.h"
#include "actions/text_output/deliver_text.h"
#include "actions/text_output/paste_step_services.h"
#include "correction_tracker/correction_store.h"
#include "llm/chat_client.h"
#include "platform/accessibility/accessibility.h"
#include "platform/secrets/secret_store.h"
#include "post_processing/preview_manager.h"
#include "screen_context/context_capture_manager.h"
#include "screen_context/screen_context_refresh.h"
#include "stt/transcription_manager.h"

namespace wim_dax::actions::pipeline {

// Runs a task on a thread of the blocking pool; false when none can be started.
using SpawnBlocking = std::function<bool(std::function<void()>)>;

struct PipelineServices {
    dictation::DictationApp app;
    std::shared_ptr<const stt::TranscriptionManager> transcription;
    std::shared_ptr<screen_context::ContextCaptureManager> context;  // optional
    // The front application and focused field read at dictation stop; none: neither is read.
    std::shared_ptr<screen_context::RefreshSources> screen_refresh;          // optional
    std::shared_ptr<const correction_tracker::CorrectionStore> corrections;  // optional
    std::shared_ptr<post_processing::PreviewManager> previews;
    // Refinement and the selection rewrite.
    std::shared_ptr<llm::LlmClient> llm;
    std::shared_ptr<llm::PlatformLanguageModel> platform_llm;
    std::shared_ptr<secrets::SecretStore> secrets;
    selection::TranslateText translate;
    // The clipboard and keys of phrase keys and of the selection re-check.
    selection::CaptureServices capture;
    std::shared_ptr<accessibility::Accessibility> accessibility;
    // What the paste step and the hand-off start.
    text_output::TextOutputServices output;
    std::shared_ptr<text_output::HistorySave> history;
    std::shared_ptr<text_output::CorrectionMonitor> correction_monitor;  // optional
    std::shared_ptr<text_output::SpeechReadback> speech;                 // optional
    std::shared_ptr<text_output::DeliveryNotice> notice;                 // optional
    std::shared_ptr<LastOutputMemory> last_output;                       // optional
    text_output::LaunchMetrics metrics;
    SpawnBlocking spawn_blocking;
    std::chrono::milliseconds preview_limit = post_processing::kPreviewTimeLimit;
    // Called with every checkpoint label just before its test; tests raise the cancelled mark
    // here.
    std::function<void(std::string_view label)> at_checkpoint;
};

// The inputs of one run, captured when the stop action spawns it.
struct PipelineRun {
    std::string binding_id;
    dictation::DictationMode mode;
    std::string mode_label;
    std::chrono::steady_clock::time_point stopped_at;
    std::uint64_t run_id = 0;
    // Tells the coordinator once, when the run (or the paste step it hands to) ends.
    actions::ProcessingCompletion completion;
};

}  // namespace wim_dax::actions::pipeline
