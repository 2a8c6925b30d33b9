/*
 * Takes one finished dictation to its target and starts what follows. run_paste_step drops a
 * cancelled run, then either refuses a changed target or has deliver_text put the text in, and
 * sorts the result into three ends: pasted, left for the user, or failed. Each end moves the
 * history request out, so a request passes through just one of them. The completion is released on
 * both ways out of run_paste_step, as the last thing done.
 */
#include "actions/text_output/paste_step.h"

#include "actions/dictation/recording_overlay.h"
#include "core/utils/latency_budget.h"
#include "platform/log/log.h"

namespace wim_dax::actions::text_output {
namespace {

using Clock = std::chrono::steady_clock;

// Whether the selection or the focus changed since the capture, so nothing may be pasted.
bool target_refused(const PasteStepRequest& request) {
    if (request.selection_changed)
        return true;
    // With no guard there is nothing to compare the front app with, so the request's own flag
    // decides: true refuses the paste, false lets it go ahead.
    if (!request.focus_guard)
        return request.require_same_target;
    // A guard without a flag cannot vouch for the target, so it counts as changed, like a flag
    // that reads false.
    if (!request.focus_guard->still_valid || !request.focus_guard->still_valid->load())
        return true;
    const auto front_pid =
        request.app.front_app ? request.app.front_app->frontmost_app_pid() : std::nullopt;
    // An unknown front process is nullopt here, which differs from any real pid, so the paste is
    // refused when the front app cannot be told.
    return front_pid != request.focus_guard->pid;
}

// The keys wait for the user's hands from the stop on, not from the paste: the time spent on the
// words counts.
input_synthesis::HandsOffClock::time_point hands_off_by(const PasteStepRequest& request) {
    return request.stopped_at + input_synthesis::kHandsOffLimit;
}

// The refusal comes back as an error, so it ends in after_failure like a failed delivery and the
// entry is still saved. The result of the emit is dropped because the refusal stands either way.
std::expected<DeliveryOutcome, std::string> refuse(const PasteStepRequest& request) {
    if (request.app.events)
        (void)request.app.events->emit("rewrite-error", std::string(kRefusedTargetText));
    return std::unexpected(std::string(kRefusedTargetText));
}

// The exchange must stay the last test. With analytics off it is not reached, so the flag is not
// used up and a later success can still be reported. Of two callers at once, one alone gets false
// back and sends.
void report_first_success(const LaunchMetrics& metrics) {
    if (metrics.analytics_enabled == nullptr || metrics.first_dictation_reported == nullptr ||
        !metrics.analytics_enabled->load(std::memory_order_acquire) ||
        metrics.first_dictation_reported->exchange(true, std::memory_order_acq_rel))
        return;
    if (metrics.send)
        metrics.send("first_dictation_success");
}

// pasted_text stays set here, unlike in the other two ends. That is what makes run_history_save
// ask for a field snapshot.
void after_success(PasteStepRequest& request, std::optional<std::string> route_note) {
    // One clock reading serves both budgets. Stopped at 9.2 s, paste started at 10.0 s and now
    // 10.3 s gives 300 ms for "paste" and 1100 ms for "stop_to_paste".
    const auto now = Clock::now();
    core::check_latency_budget("paste", now - request.paste_started_at);
    core::check_latency_budget("stop_to_paste", now - request.stopped_at);
    log::debug(kActionsLog, "Text pasted successfully in {}ms",
               std::chrono::duration_cast<std::chrono::milliseconds>(now - request.paste_started_at)
                   .count());
    report_first_success(request.metrics);
    if (request.correction_monitoring && request.correction_monitor)
        request.correction_monitor->start_monitoring(std::move(*request.correction_monitoring));
    request.history_request.delivery_note = std::move(route_note);
    if (request.history)
        request.history->spawn_history_save(std::move(request.history_request));
    if (request.readback && request.speech)
        request.speech->spawn_tts_shortcut_playback(std::move(*request.readback));
}

// The text waits on the clipboard or in the history alone: the entry and the overlay say so.
void after_left(PasteStepRequest& request, std::string_view note) {
    log::info(kActionsLog, "Text not pasted: {}", note);
    // No field received the text, so the entry must not ask for a field snapshot. Correction
    // monitoring is not started for the same reason, while the read-back still plays.
    request.history_request.pasted_text.reset();
    request.history_request.delivery_note = std::string(note);
    if (request.notice)
        request.notice->show_delivery_notice(std::string(note));
    if (request.history)
        request.history->spawn_history_save(std::move(request.history_request));
    if (request.readback && request.speech)
        request.speech->spawn_tts_shortcut_playback(std::move(*request.readback));
}

void after_failure(PasteStepRequest& request, const std::string& error) {
    log::error(kActionsLog, "Failed to paste transcription: {}", error);
    request.history_request.pasted_text.reset();
    if (request.history)
        request.history->spawn_history_save(std::move(request.history_request));
}

}  // namespace

// One mark covers all earlier runs: with the mark at 7, runs 5, 6 and 7 are cancelled and run 8
// goes on.
bool is_run_cancelled(const std::atomic<std::uint64_t>& cancelled_through, std::uint64_t run_id,
                      std::string_view step) {
    if (run_id > cancelled_through.load(std::memory_order_acquire))
        return false;
    log::debug(kActionsLog,
               "Skipping dictation pipeline step '{}' because processing run {} was cancelled",
               step, run_id);
    return true;
}

void run_paste_step(PasteStepRequest request) {
    // A cancelled run leaves before the overlay, the tray and the history are touched. Without a
    // mark the run counts as live.
    if (request.cancelled_through &&
        is_run_cancelled(*request.cancelled_through, request.run_id, "before main-thread paste")) {
        request.completion.release();
        return;
    }
    const auto delivered = target_refused(request)
                               ? refuse(request)
                               : deliver_text(request.final_text, request.output, *request.settings,
                                              request.submit_override, hands_off_by(request));
    const auto note = delivered ? delivery_note(delivered->delivery) : std::nullopt;
    // The notice hides the overlay itself once it has been read. The hide goes out before the
    // history save starts, so that the overlay a failed save brings back comes after it.
    if (request.app.main_thread && !(note && request.notice))
        dictation::hide_recording_overlay(request.app);
    // The note is tested first because text left on the clipboard also arrives as a successful
    // result. Testing `delivered` first would treat it as pasted.
    if (note)
        after_left(request, *note);
    else if (delivered)
        after_success(request, delivered->route_note);
    else
        after_failure(request, delivered.error());
    if (request.app.tray)
        request.app.tray->update_tray_icon(dictation::TrayState::Idle);
    request.completion.release();
}

}  // namespace wim_dax::actions::text_output
