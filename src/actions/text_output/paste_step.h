#pragma once

// The last stage of a dictation, on the main thread: check that the run still counts and the
// target is still in front, deliver the text, then start what follows a delivery, hide the
// overlay, set the tray idle and end the coordinator's processing stage.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "actions/dictation/dictation_app.h"
#include "actions/dictation/dictation_state.h"
#include "actions/dictation/processing_completion.h"
#include "actions/text_output/deliver_text.h"
#include "actions/text_output/paste_step_services.h"
#include "history/history_manager.h"
#include "settings/settings_copy.h"

namespace wim_dax::actions::text_output {

inline constexpr std::string_view kActionsLog = "wim_dax::actions";
inline constexpr std::string_view kRefusedTargetText =
    "Selection or focus changed while the rewrite was running. Nothing was replaced; the "
    "result is saved in History.";

// True when cancellation raised the mark to `run_id` or beyond; logs the skipped step.
bool is_run_cancelled(const std::atomic<std::uint64_t>& cancelled_through, std::uint64_t run_id,
                      std::string_view step);

struct PasteStepRequest {
    dictation::DictationApp app;
    TextOutputServices output;
    history::HistorySaveRequest history_request;
    std::shared_ptr<HistorySave> history;
    actions::ProcessingCompletion completion;
    std::string final_text;
    settings::SettingsCopy settings;
    std::optional<CorrectionMonitoringRequest> correction_monitoring;
    std::shared_ptr<CorrectionMonitor> correction_monitor;  // none: the tracker is absent
    std::optional<TtsSpeakRequest> readback;
    std::shared_ptr<SpeechReadback> speech;  // none: speech is absent
    std::shared_ptr<DeliveryNotice> notice;  // none: nothing to show it on
    LaunchMetrics metrics;
    std::chrono::steady_clock::time_point paste_started_at;
    std::chrono::steady_clock::time_point stopped_at;
    // The transcription manager's cancelled-through mark, kept alive with the manager.
    std::shared_ptr<const std::atomic<std::uint64_t>> cancelled_through;
    std::uint64_t run_id = 0;
    // The accessibility selection capture's watch; its pid is the target's.
    std::optional<dictation::SelectionMonitor> focus_guard;
    bool selection_changed = false;
    bool require_same_target = false;
    std::optional<settings::AutoSubmitKey> submit_override;
};

void run_paste_step(PasteStepRequest request);

}  // namespace wim_dax::actions::text_output
