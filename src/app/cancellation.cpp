#include "app/cancellation.h"

#include <future>
#include <thread>

#include "actions/dictation/dictation_state.h"
#include "actions/dictation/recording_overlay.h"
#include "actions/dictation/transcription_coordinator.h"
#include "actions/text_output/paste_step_services.h"
#include "app/core_managers.h"
#include "app/correction_learning_setup.h"
#include "app/dictation_setup.h"
#include "app/local_llm_runtime.h"
#include "app/log_targets.h"
#include "app/main_window.h"
#include "app/shortcut_setup.h"
#include "app/startup_tasks.h"
#include "app/thread_start.h"
#include "app/tts_commands_setup.h"
#include "audio_toolkit/recording/recording_manager.h"
#include "convo/convo_controller.h"
#include "file_transcription/watch_folder_manager.h"
#include "meeting_capture/meeting_manager.h"
#include "models/external_storage_refresh.h"
#include "platform/log/log.h"
#include "screen_context/ocr_runtime/ocr_runtime_process.h"
#include "settings/settings_service.h"
#include "settings/settings_types.h"
#include "stt/transcription_manager.h"
#include "tts/speech/speech_queue.h"
#include "tts/speech/tts_manager.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
using audio_toolkit::recording::AudioRecordingManager;

constexpr int kMeetingWaitAttempts = 80;
constexpr auto kMeetingPollInterval = 250ms;
constexpr auto kDictationFinishLimit = 5s;

void wait_for_meeting(const shell::AppHandle& app) {
    for (int attempt = 0; attempt < kMeetingWaitAttempts; ++attempt) {
        std::this_thread::sleep_for(kMeetingPollInterval);
        if (!meeting_capture::request_meeting_stop(*app)) {
            break;
        }
    }
}

std::shared_ptr<audio_toolkit::UnfinishedRecordings> unfinished_recordings(
    const shell::AppHandle& app) {
    const auto recorder = app->try_state<AudioRecordingManager>();
    return recorder ? recorder->unfinished_recordings() : nullptr;
}

// A dictation that is recorded, or whose entry is not stored yet.
bool dictation_under_way(const shell::AppHandle& app) {
    const auto recorder = app->try_state<AudioRecordingManager>();
    const auto unfinished = unfinished_recordings(app);
    return unfinished && (recorder->is_recording() || !unfinished->wait_until_settled(0ms));
}

// The recording stops as if its binding were released, and the run has a few seconds to store
// its entry; what is not stored by then stays on disk for the next start.
void finish_dictation(const shell::AppHandle& app) {
    const auto recorder = app->try_state<AudioRecordingManager>();
    const auto coordinator = app->try_state<actions::TranscriptionCoordinator>();
    if (const auto binding = recorder->recording_binding(); binding && coordinator) {
        log::info(kRootLogTarget, "Stopping the recording of binding {} before quitting", *binding);
        coordinator->send_input(*binding, "", false, true);
    }
    if (!unfinished_recordings(app)->wait_until_settled(kDictationFinishLimit)) {
        log::warn(kRootLogTarget,
                  "The dictation under way did not reach the history in time; its recording is "
                  "kept for the next start");
    }
}

}  // namespace

void cancel_current_operation(const shell::AppHandle& app) {
    log::info(kRootLogTarget, "Initiating operation cancellation...");
    const auto dictation = app->try_state<DictationAppState>();
    if (dictation) {
        dictation->app->unregister_cancel_shortcut();
    }
    bool was_recording = false;
    if (const auto recorder = app->try_state<AudioRecordingManager>()) {
        was_recording = recorder->is_recording();
        recorder->cancel_recording();
        recorder->release_recording_state();
        if (recorder->stream_open()) {
            recorder->schedule_stream_linger();
        }
    }
    actions::dictation::dictation_sessions().clear();
    if (const auto speech = app->try_state<tts::TtsManager>()) {
        speech->stop_playback();
    }
    if (dictation) {
        dictation->app->tray->update_tray_icon(actions::dictation::TrayState::Idle);
        actions::dictation::hide_recording_overlay(*dictation->app);
    }
    if (const auto transcription = app->try_state<stt::TranscriptionManager>()) {
        transcription->cancel_processing_runs();
        transcription->maybe_unload_immediately("cancellation");
    }
    if (const auto coordinator = app->try_state<actions::TranscriptionCoordinator>()) {
        if (!coordinator->notify_cancelled(was_recording)) {
            log::warn("transcription_coordinator", "Transcription coordinator channel closed");
        }
    }
    log::info(kRootLogTarget, "Operation cancellation completed - returned to idle state");
}

bool finish_within(std::chrono::milliseconds limit, std::function<void()> work) {
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    // Detached on purpose: a stop that hangs is left behind at quit. The work holds what it
    // touches by shared pointer (see its callers) and the promise is shared.
    spawn_detached_or_stop({}, [done, work = std::move(work)] {
        work();
        done->set_value();
    });
    return finished.wait_for(limit) == std::future_status::ready;
}

void stop_http_api_with_timeout(std::shared_ptr<http_api::HttpApiServerSlot> slot,
                                std::chrono::milliseconds limit) {
    if (!finish_within(limit, [slot] { http_api::stop_server(*slot); })) {
        log::warn(kRootLogTarget, "http_api: stop timed out during shutdown; continuing exit");
    }
}

void shutdown_app(const shell::AppHandle& app) {
    log::info(kRootLogTarget, "Starting Wim Dax shutdown");
    // The cancellation below is the application's end, not the user's: recordings stay.
    if (const auto unfinished = unfinished_recordings(app)) {
        unfinished->keep_all();
    }
    stop_global_shortcuts(*app);
    cancel_current_operation(app);
    stop_correction_watches(*app);
    // No new speech starts while the app winds down; commands already speaking finish.
    tts::close_tts_command_queue();
    if (const auto folders = app->try_state<file_transcription::WatchFolderManager>()) {
        folders->shutdown();
    }
    if (const auto slot = app->try_state<http_api::HttpApiServerSlot>()) {
        stop_http_api_with_timeout(slot);
    }
    if (const auto transcription = app->try_state<stt::TranscriptionManager>()) {
        transcription->shutdown();
    }
    if (const auto files = app->try_state<FileTranscriptionEngine>()) {
        files->manager->shutdown();
    }
    // Entries the history refused get a last try; what it still refuses is kept for the next
    // start.
    if (const auto retry = app->try_state<actions::text_output::HistorySaveRetry>()) {
        retry->stop();
    }
    // The watcher writes settings and uses the managers: it ends before they do.
    models::stop_external_model_storage_watcher();
    screen_context::ocr_runtime::stop_ocr_runtime();
    if (const auto runtime = app->try_state<LocalLlmRuntime>()) {
        runtime->server.shutdown();
    }
    // A speech-to-speech helper the conversation started holds a large model: it ends with us.
    if (const auto conversations = app->try_state<convo::ConvoController>()) {
        conversations->helper().stop_audio_server();
    }
    // The downloads use the settings and the speech core: they are cancelled and end first.
    if (const auto downloads = app->try_state<TtsPackDownloads>()) {
        downloads->threads->stop_and_join();
    }
    // Detached threads may keep the service alive past the exit: write its changes now.
    if (const auto settings = app->try_state<settings::SettingsService>()) {
        settings->flush();
    }
    log::info(kRootLogTarget, "Finished Wim Dax shutdown");
}

void RunEventHandler::operator()(const shell::AppHandle& app, shell::RunEvent& event) {
    switch (event.kind()) {
        case shell::RunEventKind::ExitRequested:
            if (!exit_deferred_.load()) {
                const bool meeting = meeting_capture::request_meeting_stop(*app);
                const bool dictation = dictation_under_way(app);
                if ((meeting || dictation) && !exit_deferred_.exchange(true)) {
                    event.prevent_exit();
                    // A thread of its own: the dictation's last steps need the runtime's workers.
                    // Detached: it holds the application, which ends only after it asks to.
                    spawn_detached_or_stop({}, [app, meeting, dictation] {
                        if (dictation)
                            finish_dictation(app);
                        if (meeting)
                            wait_for_meeting(app);
                        app->exit(0);
                    });
                    return;
                }
            }
            [[fallthrough]];
        case shell::RunEventKind::Exit:
            if (!shutdown_started_.exchange(true)) {
                shutdown_app(app);
            }
            return;
        case shell::RunEventKind::Ready:
            if (const auto flag = app->try_state<MainWindowVisibleFlag>();
                flag && flag->visible.load(std::memory_order_acquire)) {
                show_main_window_unfocused(app);
            }
            return;
        case shell::RunEventKind::Reopen:
            show_main_window(app);
            return;
    }
}

}  // namespace wim_dax::app
