/*
 * Ends a pipeline run by turning its state into a history request and, if there is text to paste,
 * a paste step for the main thread. hand_off first settles the read-back and builds the history
 * request, because both outcomes need them. Without paste text the request is saved directly;
 * otherwise it travels inside the paste request, together with the evidence that the selection and
 * target are still the same. Slow work, such as re-reading the selection and waiting for the keys
 * to be released, happens before the post so that the main thread is spared.
 */
#include <algorithm>

#include "actions/dictation/recording_overlay.h"
#include "actions/dictation_context.h"
#include "actions/pipeline/pipeline_run.h"
#include "actions/selection/ax_selection.h"
#include "actions/text_output/paste_step.h"
#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "settings/field/correction_tracking_enabled.h"
#include "settings/field/local_privacy_mode.h"
#include "settings/field/paste_method.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/field/post_process_providers.h"
#include "settings/field/translation_destination_mode.h"
#include "settings/field/translation_output_mode.h"
#include "settings/field/tts_readback_text_mode.h"
#include "settings/settings_normalization.h"

namespace wim_dax::actions::pipeline {
namespace {

using history::ScreenContextHistoryMetadata;

constexpr std::string_view kLog = "wim_dax::actions";

// The capture may have gone to a provider outside this machine.
bool sent_externally(const RunState& run) {
    const settings::AppSettings& s = *run.settings;
    // All conditions must hold: a capture exists, post-processing will run, the capture may be
    // shared, and local privacy mode is off.
    if (!run.screen_snippets || !run.post_process_will_run || !run.screen_snippets->shareable ||
        settings::field::local_privacy_mode(s))
        return false;
    const auto provider = std::ranges::find_if(
        settings::field::post_process_providers(s),
        [&](const auto& p) { return p.id == settings::field::post_process_provider_id(s); });
    // A provider id that is not in the list counts as not sent.
    return provider != settings::field::post_process_providers(s).end() &&
           !settings::is_local_provider(*provider);
}

ScreenContextHistoryMetadata screen_context_metadata(const PipelineServices& services,
                                                     const RunState& run) {
    ScreenContextHistoryMetadata metadata;
    if (const auto& capture = run.screen_snippets) {
        const std::uint64_t age = capture_age_ms(*capture);
        metadata.source = capture->source;
        metadata.cache_age_ms = age;
        // The age is measured now, at the end of the run, so a capture that was fresh when
        // dictation began can be recorded as stale.
        metadata.capture_status = is_fresh(*run.settings, age)
                                      ? history::ContextCaptureStatus::Ready
                                      : history::ContextCaptureStatus::Stale;
    } else {
        metadata.capture_status =
            screen_context_history_metadata(services.context.get()).capture_status;
    }
    metadata.summary = run.screen_prompt_text;
    if (run.target) {
        metadata.active_app_bundle_id = run.target->bundle_id;
        // A blank application name is replaced by the bundle identifier, so that the entry still
        // names its target.
        metadata.active_app_name = text::trim(run.target->localized_name).empty()
                                       ? run.target->bundle_id
                                       : run.target->localized_name;
    }
    metadata.sent_externally = sent_externally(run);
    // True for any difference from the raw transcript, whatever step caused it, not just for
    // changes due to screen context.
    metadata.changed_output = run.current_text != run.raw_text;
    metadata.asr_prompt_biasing_used = run.prompt_applied;
    if (const auto& retraction = run.retraction)
        metadata.spoken_retraction = history::SpokenRetractionHistoryMetadata{
            retraction->outcome, retraction->cue_count, retraction->removed_character_count};
    metadata.dictation_intent = run.selection_mode() ? "rewrite_selection" : "dictate";
    return metadata;
}

history::HistorySaveRequest history_request(const PipelineServices& services, const RunState& run,
                                            const AutoReadbackRequest& readback) {
    // The optional texts are passed on as they are, so a run whose paste was skipped is recorded
    // without a pasted text.
    history::HistorySaveRequest request{.samples = run.samples,
                                        .transcription_text = run.raw_text,
                                        .dictionary_hits = run.dictionary_hits,
                                        .post_processed_text = run.post_processed_text,
                                        .post_process_prompt = run.post_process_prompt,
                                        .post_process_error = run.post_process_error,
                                        .pasted_text = run.paste_text,
                                        .unfinished_recording = run.recording_file};
    // The translation fields are filled only when the run has a translation outcome; otherwise
    // they keep their defaults.
    if (const auto& outcome = run.translation) {
        request.source_language_detected = outcome->source_language;
        request.translation_target_language = outcome->target_language;
        request.translated_text = outcome->translated_text;
        request.translation_route = std::string(text_rules::translation_route_name(outcome->route));
        request.translation_provider_id = outcome->provider_id;
        request.translation_model_id = outcome->model_id;
        request.translation_origin = "dictation";
        request.translation_destination = std::string(
            settings::to_stored_name(settings::field::translation_destination_mode(*run.settings)));
    }
    // Taken from the read-back request built earlier, so history records the same decision that
    // the paste step receives.
    const TtsHistoryFields tts = tts_history_fields(readback);
    request.tts_requested = tts.tts_requested;
    request.tts_engine = tts.tts_engine;
    request.tts_voice_id = tts.tts_voice_id;
    request.tts_locale = tts.tts_locale;
    request.tts_trigger = tts.tts_trigger;
    request.tts_status = tts.tts_status;
    request.screen_context_metadata = screen_context_metadata(services, run);
    if (run.target)
        request.target_bundle_id = run.target->bundle_id;
    return request;
}

// Whether the selection a rewrite replaces changed since it was captured; a worker that
// fails counts as changed.
bool selection_changed(const PipelineServices& services, const RunState& run) {
    const auto* captured = run.selection();
    // Plain dictation replaces no captured selection, so there is nothing that could have changed.
    if (!captured)
        return false;
    // Starts as false so that every early return in the worker means "changed"; only a successful
    // comparison sets it to true.
    bool unchanged = false;
    // The lambda writes to this stack frame by reference, so the wait must not end while it is
    // still running.
    auto worker = await_blocking(services, [&] {
        if (captured->capture_kind == dictation::kCaptureAccessibility) {
            // The accessibility route requires a monitor still marked valid and its process still
            // in front, before the selection is read again.
            const auto& monitor = captured->monitor;
            if (!monitor || !monitor->still_valid || !monitor->still_valid->load() ||
                !services.accessibility ||
                services.app.front_app->frontmost_app_pid() != monitor->pid)
                return;
            const auto now = selection::read_ax_selected_text(
                *services.accessibility, *services.app.front_app, monitor->pid);
            // now has two layers: the read itself must succeed and it must have found a selection.
            // Only then is the text compared with the snapshot.
            unchanged = now && *now && monitor->snapshot && **now == *monitor->snapshot;
        } else {
            if (!services.capture.clipboard || !services.capture.input)
                return;
            // Other selections are captured afresh through the clipboard and input services and
            // compared with the text taken at the start.
            const auto now = selection::capture_selected_text(services.capture);
            unchanged = now && *now && **now == captured->text;
        }
    });
    return !worker || !unchanged;
}

std::optional<text_output::CorrectionMonitoringRequest> correction_monitoring(
    const RunState& run, const std::string& text) {
    const auto method = settings::field::paste_method(*run.settings);
    // With no paste method nothing is inserted, so there is no text whose later corrections could
    // be watched.
    if (!settings::field::correction_tracking_enabled(*run.settings) ||
        method == settings::PasteMethod::None)
        return std::nullopt;
    text_output::CorrectionMonitoringRequest request{.inserted_text = text};
    if (run.target) {
        request.target_bundle_id = run.target->bundle_id;
        request.target_localized_name = run.target->localized_name;
    }
    // Every method other than direct typing and an external script is reported as a clipboard key
    // stroke.
    request.insertion_kind = method == settings::PasteMethod::Direct
                                 ? text_output::InsertionKind::DirectTyping
                             : method == settings::PasteMethod::ExternalScript
                                 ? text_output::InsertionKind::ExternalScript
                                 : text_output::InsertionKind::ClipboardKeyStroke;
    return request;
}

std::shared_ptr<const std::atomic<std::uint64_t>> cancelled_mark(const PipelineServices& services) {
    // Shares ownership of the transcription service but points at its counter. The paste step can
    // thus see cancels made after this point, and the counter cannot be destroyed before it.
    return {services.transcription, &services.transcription->state().cancelled_through};
}

}  // namespace

void hand_off(const PipelineServices& services, RunState run) {
    const settings::AppSettings& s = *run.settings;
    const auto& outcome = run.translation;
    // Uses the source language found by translation and falls back to the language of the run when
    // there is none.
    const auto locale = choose_readback_locale(
        settings::field::tts_readback_text_mode(s), settings::field::translation_output_mode(s),
        false, outcome && outcome->source_language ? outcome->source_language : run.language,
        outcome ? outcome->target_language : std::nullopt);
    // Remembered before the paste is decided, so text whose paste is skipped can still be spoken
    // later; blank output does not replace the earlier one.
    if (!text::trim(run.output_text()).empty())
        remember_output_for_speech(services.last_output.get(), run.output_text(), locale);
    // Without paste text the request gets an empty text, although the translated text is still
    // passed.
    const AutoReadbackRequest readback = build_auto_readback_request(
        s, {.preview_confirmed = run.preview_shown,
            .text = run.paste_text ? std::string_view(run.output_text()) : std::string_view(),
            .translated_text = outcome ? outcome->translated_text : std::nullopt,
            .locale = locale});
    // Must be built while run is whole, as parts of it are moved into the paste request further
    // down.
    auto request = history_request(services, run, readback);

    if (!run.paste_text) {
        log::debug(kLog,
                   "Paste was skipped (preview cancelled, rewrite-selection failed, or output "
                   "blocked); persisting transcription to history so it is recoverable.");
        services.history->spawn_history_save(std::move(request));
        show_idle(services);
        return;
    }
    // Checked before the selection is read again, so a cancelled run does not touch the clipboard
    // or the other application. The history request is dropped with it.
    if (run_cancelled(services, run, "before paste setup"))
        return;
    // Done as late as possible on this thread, because the user may have altered the selection
    // while the model was working.
    const bool changed = selection_changed(services, run);

    const auto* captured = run.selection();
    // Held by shared pointer so that the posted lambda is cheap to copy and can still move the
    // contents out. The history request and the completion now belong to it and must not be used
    // from here on.
    auto paste = std::make_shared<text_output::PasteStepRequest>(text_output::PasteStepRequest{
        .app = services.app,
        .output = services.output,
        .history_request = std::move(request),
        .history = services.history,
        .completion = std::move(run.inputs.completion),
        .final_text = run.output_text(),
        .settings = run.settings,
        .correction_monitoring = correction_monitoring(run, run.output_text()),
        .correction_monitor = services.correction_monitor,
        .speech = services.speech,
        .notice = services.notice,
        .metrics = services.metrics,
        .paste_started_at = std::chrono::steady_clock::now(),
        .stopped_at = run.inputs.stopped_at,
        .cancelled_through = cancelled_mark(services),
        .run_id = run.inputs.run_id,
        .focus_guard = captured ? captured->monitor : std::nullopt,
        .selection_changed = changed,
        .require_same_target =
            captured && captured->capture_kind == dictation::kCaptureAccessibility,
        .submit_override = run.submit_override});
    // The read-back texts are added only when one was requested; otherwise the field stays empty.
    if (readback.requested)
        paste->readback = text_output::TtsSpeakRequest{
            .text = readback.text, .locale = readback.locale, .trigger = readback.trigger};
    // The user may still be letting go of the shortcut's keys: this thread waits for that, so
    // that the main thread does not have to.
    if (settings::field::paste_method(s) != settings::PasteMethod::None && services.output.input)
        services.output.input->wait_for_hands_off(run.inputs.stopped_at +
                                                  input_synthesis::kHandsOffLimit);
    auto posted =
        services.app.main_thread->post([paste] { text_output::run_paste_step(std::move(*paste)); });
    // If the post fails, no paste step will run to end the display, so the overlay is returned to
    // idle here.
    if (!posted) {
        log::error(kLog, "Failed to run paste on main thread: {}", posted.error());
        show_idle(services);
    }
}

}  // namespace wim_dax::actions::pipeline
