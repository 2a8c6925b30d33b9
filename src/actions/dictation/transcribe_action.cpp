/*
 * Starts and stops a dictation for a key binding. The start checks the settings, shows the
 * recording state, registers a session under the binding and opens the recording; then it probes
 * the selection, finds the target application and its write rule, loads the model and begins live
 * recognition. The stop takes that session out again, settles whether the run is a dictation or a
 * selection rewrite and hands it to the pipeline. The sound and mute run on a detached thread that
 * shares its state with the start under a mutex.
 */
#include "actions/dictation/transcribe_action.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "actions/dictation/active_app.h"
#include "actions/dictation/recording_overlay.h"
#include "core/utils/latency_budget.h"
#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "platform/threads/thread.h"
#include "settings/field/adaptive_selection_rewrite_enabled.h"
#include "settings/field/always_on_microphone.h"
#include "settings/field/audio_feedback.h"
#include "settings/field/cloud_selection_rewrite_allowed.h"
#include "settings/field/post_process_enabled.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/field/post_process_providers.h"
#include "settings/field/selected_model.h"
#include "settings/field/sound_theme.h"
#include "settings/field/tts_stop_on_record.h"
#include "settings/field/write_rules.h"
#include "settings/field/write_rules_url_capture_enabled.h"
#include "settings/settings_copy.h"
#include "settings/settings_normalization.h"
#include "text_rules/write_rule_events.h"
#include "text_rules/write_rule_records.h"
#include "text_rules/write_rule_resolution.h"

namespace wim_dax::actions::dictation {
namespace {

using Clock = std::chrono::steady_clock;
using models::EngineType;

constexpr std::string_view kLogTarget = "wim_dax::actions";
constexpr std::string_view kTranscriptionTarget = "wim_dax::managers::transcription";
constexpr std::string_view kRealtimeModelId = "mlx-voxtral-mini-4b-realtime";
constexpr auto kDelayedFeedback = std::chrono::milliseconds(100);
constexpr std::string_view kRefinementOffText =
    "Refinement is off. Turn on Post Processing in Settings → AI Setup to use this shortcut.";

std::string elapsed_text(Clock::time_point since) {
    return millis_text(Clock::now() - since);
}

// Changes A to Z alone, so 'W' (87) becomes 'w' (119) whatever the locale, and the bytes of
// non-ASCII UTF-8 letters stay as they are.
std::string lower_ascii(std::string_view text) {
    std::string lowered(text);
    std::ranges::transform(lowered, lowered.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    });
    return lowered;
}

// The start sound and mute of one start, and whether that start failed. Once the start has
// failed, the mute is no longer applied; a mute applied before is undone by the failure path.
struct FeedbackMute {
    std::mutex mutex;
    bool muted = false;
    bool start_failed = false;
};

void play_sound_then_mute(const std::shared_ptr<DictationRecorder>& recorder,
                          const std::shared_ptr<FeedbackMute>& state) {
    // Called outside the lock, so a failing start does not wait for the sound.
    recorder->play_recording_feedback_sound();
    // Check and mute share one lock. Without it the start could fail between them, find nothing to
    // undo and leave the mute on.
    std::lock_guard lock(state->mutex);
    if (state->start_failed) {
        return;
    }
    recorder->apply_mute_while_recording();
    state->muted = true;
}

void undo_feedback_mute(DictationRecorder& recorder, FeedbackMute& state) {
    std::lock_guard lock(state.mutex);
    // Set even when nothing is muted yet: a sound thread still on its way then returns before
    // muting. If it was faster, `muted` is true and the mute is released here.
    state.start_failed = true;
    if (state.muted) {
        recorder.release_recording_state();
    }
}

// Opens the recording and starts the sound and mute in the order the microphone mode asks for.
std::expected<void, std::string> open_recording(const DictationApp& app,
                                                const settings::AppSettings& snapshot,
                                                const std::string& binding_id,
                                                const std::shared_ptr<FeedbackMute>& feedback) {
    const auto recorder = app.recorder;
    log::debug(kLogTarget, "Microphone mode - always_on: {}",
               settings::field::always_on_microphone(snapshot));
    // In always-on mode the sound thread runs alongside the opening, so the mute can come before
    // the result is known, and a failed start may have one to undo. In the other mode the thread
    // is spawned only after success.
    if (settings::field::always_on_microphone(snapshot)) {
        log::debug(kLogTarget, "Always-on mode: Playing audio feedback immediately");
        // Detached: it holds the recorder and the mute by shared pointer.
        (void)threads::spawn_detached(
            {}, [recorder, feedback] { play_sound_then_mute(recorder, feedback); });
        auto started = recorder->try_start_recording(binding_id);
        if (!started) {
            log::debug(kLogTarget, "Recording failed: {}", started.error());
        }
        return started;
    }
    log::debug(kLogTarget, "On-demand mode: Starting recording first, then audio feedback");
    const auto opened_at = Clock::now();
    auto started = recorder->try_start_recording(binding_id);
    if (!started) {
        log::debug(kLogTarget, "Failed to start recording: {}", started.error());
        return started;
    }
    core::check_latency_budget("recording_start", Clock::now() - opened_at);
    log::debug(kLogTarget, "Recording started in {}", elapsed_text(opened_at));
    // Detached: it holds the recorder and the mute by shared pointer.
    (void)threads::spawn_detached({}, [recorder, feedback] {
        std::this_thread::sleep_for(kDelayedFeedback);
        log::debug(kLogTarget, "Handling delayed audio feedback/mute sequence");
        play_sound_then_mute(recorder, feedback);
    });
    return started;
}

void run_failure_path(const DictationApp& app, const std::string& binding_id,
                      std::uint64_t session_id, const std::string& error) {
    app.transcription->stop_partial_session();
    // Removed only if it is still this start's session; a later one under the same binding has
    // another number and stays.
    dictation_sessions().remove_if(binding_id, [&](const DictationSession& session) {
        return session.session_id == session_id;
    });
    dictation_targets().remove(binding_id);
    hide_recording_overlay(app);
    app.tray->update_tray_icon(TrayState::Idle);
    (void)app.events->emit("recording-error", error);
}

std::optional<std::string> browser_address(const DictationApp& app,
                                           const settings::AppSettings& snapshot,
                                           const std::optional<ActiveAppContext>& target) {
    // The browser is asked only when the setting is on, a target is known and the write rules need
    // an address for it. The `!target` test must stay ahead of the dereference that follows.
    if (!settings::field::write_rules_url_capture_enabled(snapshot) || !target ||
        !text_rules::write_rules_need_url(settings::field::write_rules(snapshot),
                                          target->bundle_id)) {
        return std::nullopt;
    }
    const std::string_view bundle_id = text::trim(target->bundle_id);
    if (bundle_id.empty()) {
        return std::nullopt;
    }
    return frontmost_browser_url(app, bundle_id);
}

void start_live_recognition(const DictationApp& app, const std::string& binding_id,
                            const settings::AppSettings& effective) {
    DictationTranscription& transcription = *app.transcription;
    // Comes before the early returns, so an earlier partial session is stopped even when this
    // dictation gets no live recognition.
    transcription.stop_partial_session();
    const std::string model_id(text::trim(settings::field::selected_model(effective)));
    if (model_id.empty()) {
        return;
    }
    const auto engine = transcription.engine_type(model_id);
    if (!engine) {
        log::debug(kTranscriptionTarget,
                   "Skipping partial transcription for binding {} because model {} is unknown",
                   binding_id, model_id);
        return;
    }
    // The offline recogniser decodes the recording as it is made, in a session of its own.
    const bool realtime = (*engine == EngineType::MlxAudioStt && model_id == kRealtimeModelId) ||
                          *engine == EngineType::AppleSpeech ||
                          *engine == EngineType::AppleSpeechStreaming;
    // So does a Whisper or Parakeet row, utterance by utterance, unless its dictation needs the
    // whole recording; then the preview follows it instead.
    const bool utterances = *engine == EngineType::Whisper || *engine == EngineType::Parakeet;
    // An MlxAudioStt model counts as realtime only under the one id above; with another id it ends
    // here if its engine is a sidecar one.
    if (models::is_sidecar_engine(*engine) && !realtime) {
        log::debug(kTranscriptionTarget,
                   "Skipping partial transcription for binding {} because model {} does not "
                   "expose a persistent streaming session",
                   binding_id, model_id);
        return;
    }
    LiveSessionStart start{.binding_id = binding_id,
                           .model_id = model_id,
                           .session_number = transcription.next_partial_generation(),
                           .stop = std::make_shared<std::atomic<bool>>(false)};
    // `start` is passed without a move because a refusal falls through to the partial session
    // below, which still needs it. Realtime engines have no such fallback and only log a warning.
    if (utterances && transcription.start_realtime_session(start)) {
        return;
    }
    if (realtime) {
        if (!transcription.start_realtime_session(std::move(start))) {
            log::warn(kTranscriptionTarget,
                      "Skipping realtime STT for {} because no runnable model source was found",
                      model_id);
        }
        return;
    }
    // Reached by Whisper and Parakeet after a refusal, and by engines that are neither sidecar nor
    // realtime.
    start.params = partial_params_for_model(model_id);
    transcription.start_partial_session(std::move(start));
}

}  // namespace

bool selection_probe_allowed(const settings::AppSettings& settings) {
    const auto& providers = settings::field::post_process_providers(settings);
    const bool known = std::ranges::any_of(providers, [&](const settings::PostProcessProvider& p) {
        return p.id == settings::field::post_process_provider_id(settings);
    });
    // A provider id missing from the list gives false even with cloud rewrites allowed.
    return known && (settings::field::cloud_selection_rewrite_allowed(settings) ||
                     settings::is_local_post_process_provider(settings));
}

PartialParams partial_params_for_model(std::string_view model_id) {
    const std::string id = lower_ascii(model_id);
    const auto names = [&](std::string_view family) { return id.find(family) != id.npos; };
    // The narrower test has to come first: "Moonshine-Streaming" also contains "moonshine" and
    // would otherwise take the next row. The words may stand anywhere in the id, and an id that
    // names no family gets the last row.
    if (names("moonshine") && names("stream")) {
        return {192'000, 0.45, 8'000, 2'400};
    }
    if (names("moonshine")) {
        return {96'000, 0.65, 12'000, 3'200};
    }
    if (names("whisper")) {
        return {128'000, 1.2, 20'000, 6'400};
    }
    if (names("parakeet")) {
        return {112'000, 0.9, 16'000, 4'800};
    }
    return {96'000, 0.9, 16'000, 4'800};
}

std::string_view TranscribeAction::label() const {
    return is_selection_rewrite() ? "rewrite_selection" : "dictate";
}

// Also the mode a new session is registered with, so a stop that finds no session begins from the
// same mode.
DictationMode TranscribeAction::fallback_mode() const {
    if (is_selection_rewrite()) {
        return RewriteSelection{{.capture_kind = kCaptureSimulatedCopy}};
    }
    return Dictate{post_process_};
}

void TranscribeAction::start(const DictationApp& app, const std::string& binding_id,
                             const std::string&) const {
    const auto started_at = Clock::now();
    log::debug(kLogTarget, "TranscribeAction::start called for binding: {}", binding_id);
    const auto snapshot_copy = settings::read_copy(*app.settings);
    const settings::AppSettings& snapshot = *snapshot_copy;
    // Both refusals come before the tray, overlay and session are touched, so there is nothing to
    // undo. This one only logs, while the next also tells the user.
    if (is_selection_rewrite() && !settings::field::post_process_enabled(snapshot)) {
        log::debug(kLogTarget,
                   "Ignoring rewrite-selection binding '{}' because post-processing is disabled",
                   binding_id);
        return;
    }
    // The binding stays bound while refinement is off, so that its press can say why nothing
    // records.
    if (post_process_ && !settings::field::post_process_enabled(snapshot)) {
        log::info(kLogTarget, "{}", kRefinementOffText);
        show_overlay_text_notice(app, std::string(kRefinementOffText));
        return;
    }
    if (settings::field::tts_stop_on_record(snapshot)) {
        stop_current_speech(app);
    }
    app.tray->update_tray_icon(TrayState::Recording);
    show_overlay_state(app, "recording", label());

    // A rewrite binding probes in any case; a dictation does so only with adaptive rewriting,
    // post-processing and an allowed provider all in place.
    const bool probe =
        is_selection_rewrite() ||
        (settings::field::adaptive_selection_rewrite_enabled(snapshot) &&
         settings::field::post_process_enabled(snapshot) && selection_probe_allowed(snapshot));
    const std::uint64_t session_id = take_next_session_id();
    // Registered before the recording opens, because the failure path looks it up by binding and
    // number.
    dictation_sessions().insert(binding_id, {fallback_mode(), session_id, probe});

    const auto feedback = std::make_shared<FeedbackMute>();
    if (auto opened = open_recording(app, snapshot, binding_id, feedback); !opened) {
        // Goes first: the flag keeps a sound thread that is still running from muting after the
        // failure path has reset the tray and overlay.
        undo_feedback_mute(*app.recorder, *feedback);
        run_failure_path(app, binding_id, session_id, opened.error());
        log::debug(kLogTarget, "TranscribeAction::start completed in {}", elapsed_text(started_at));
        return;
    }

    // The steps from here on follow the opened recording, so the time they take does not delay its
    // start.
    if (probe) {
        const bool accessibility = !is_selection_rewrite();
        app.start_selection_probe(
            {.binding_id = binding_id,
             .session_id = session_id,
             .accessibility = accessibility,
             .target_pid = accessibility ? app.front_app->frontmost_app_pid() : std::nullopt});
    }
    if (app.request_immediate_capture) {
        app.request_immediate_capture("dictation_start");
    }
    const std::optional<ActiveAppContext> target = detect_front_application(app);
    const std::optional<std::string> url = browser_address(app, snapshot, target);
    const auto rule = resolve_dictation_write_rule(snapshot, target, url);
    text_rules::emit_write_rule_match(*app.events, rule);
    // Model loading and live recognition both use these settings, so the two follow the same rule
    // overrides. The microphone mode and the probe were settled earlier from the plain snapshot.
    const auto effective_copy = text_rules::apply_write_rule_overrides(snapshot, rule);
    const settings::AppSettings& effective = *effective_copy;
    app.recorder->set_mute_override(rule ? rule->overrides.mute_while_recording : std::nullopt);
    app.transcription->initiate_model_load(settings::field::selected_model(effective));
    // Holds the application and address found at the start, so a later change of the front window
    // does not alter them.
    dictation_targets().insert(binding_id, {target, url});
    start_live_recognition(app, binding_id, effective);
    app.register_cancel_shortcut();
    log::debug(kLogTarget, "TranscribeAction::start completed in {}", elapsed_text(started_at));
}

void TranscribeAction::stop(const DictationApp& app, const std::string& binding_id,
                            const std::string&) const {
    app.unregister_cancel_shortcut();
    const auto stop_started = Clock::now();
    log::debug(kLogTarget, "TranscribeAction::stop called for binding: {}", binding_id);
    DictationMode mode = fallback_mode();
    // The session is removed, not just read, so a second stop finds none and keeps the binding's
    // fallback mode.
    if (auto session = dictation_sessions().remove(binding_id)) {
        mode = std::move(session->mode);
        // A dictation whose probe is still pending at the stop goes on as a rewrite: Dictate
        // becomes RewriteSelection with accessibility capture. A session that is already a rewrite
        // keeps its mode and capture kind.
        if (session->probe_pending && std::holds_alternative<Dictate>(mode)) {
            mode = RewriteSelection{{.capture_kind = kCaptureAccessibility}};
        }
    }
    // Taken after the change above and before `mode` is moved into the run, so the overlay and the
    // pipeline get the same label.
    const std::string label(mode_label(mode));
    app.tray->update_tray_icon(TrayState::Transcribing);
    show_overlay_state(app, "transcribing", label);
    // Undoes the recording-time mute before the stop sound is started; the other way round the
    // sound could be silenced.
    app.recorder->release_recording_state();
    const auto snapshot_copy = settings::read_copy(*app.settings);
    const settings::AppSettings& snapshot = *snapshot_copy;
    if (settings::field::audio_feedback(snapshot)) {
        app.recorder->spawn_stop_sound(settings::field::sound_theme(snapshot));
    }
    const std::uint64_t run_id = app.transcription->next_processing_run();
    app.run_dictation_pipeline({.binding_id = binding_id,
                                .mode = std::move(mode),
                                .mode_label = label,
                                .stop_started = stop_started,
                                .run_id = run_id});
    log::debug(kLogTarget, "TranscribeAction::stop completed in {}", elapsed_text(stop_started));
}

std::optional<text_rules::ResolvedWriteRule> resolve_dictation_write_rule(
    const settings::AppSettings& snapshot, const std::optional<ActiveAppContext>& target,
    const std::optional<std::string>& url) {
    if (!text_rules::write_rules_enabled(snapshot)) {
        return std::nullopt;
    }
    std::optional<text_rules::AppContext> context;
    // Without a target the context stays empty, and the rules are still resolved with it and the
    // address.
    if (target) {
        context = text_rules::AppContext{target->bundle_id, target->localized_name};
    }
    return text_rules::resolve_write_rule(settings::field::write_rules(snapshot), context, url);
}

}  // namespace wim_dax::actions::dictation
