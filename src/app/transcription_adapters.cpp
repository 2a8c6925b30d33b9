/*
 * Passes the model commands and dictation's requests on to the shared transcription manager, and
 * starts live recognition on detached threads. start_realtime_session chooses by the model's
 * engine: Apple speech, utterances for Whisper and Parakeet, or the mlx-audio server for the rest.
 * Partial and server sessions are first entered in the manager's state under
 * partial_session_mutex, then handed to a worker. The other two go to their worker inside a
 * DictationFollower, without an entry made here.
 */
#include "app/transcription_adapters.h"

#include "platform/log/log.h"
#include "platform/threads/thread.h"
#include "settings/app_settings.h"
#include "stt/apple_speech_session.h"
#include "stt/engine_construction.h"
#include "stt/partial_transcription.h"
#include "stt/row_session.h"
#include "stt/servers/mlx_audio_client.h"
#include "stt/servers/mlx_model_source.h"
#include "stt/servers/realtime_session.h"

namespace wim_dax::app {
namespace {

using actions::dictation::LiveSessionStart;

// The local model folder when its files are ready, else the repository; none when neither.
std::optional<std::string> realtime_model_source(const stt::TranscriptionManager& manager,
                                                 const std::string& model_id) {
    // A folder that is found but not ready does not end the search: the repository is tried next.
    if (const auto folder = stt::check_model_available(*manager.options().models, model_id);
        folder && stt::servers::is_mlx_model_dir_ready(model_id, *folder)) {
        return folder->string();
    }
    if (const auto repository = stt::servers::mlx_stt_repo_for_model(model_id)) {
        return std::string(*repository);
    }
    return std::nullopt;
}

// A refused thread is logged and not reported to the caller, so true from start_realtime_session
// means that a session was chosen, not that its thread runs.
void spawn_live_thread(std::function<void()> body) {
    // Detached: a session's worker holds a copy of the manager, which shares its state, and
    // the recorder by shared pointer.
    if (auto started = threads::spawn_detached({}, std::move(body)); !started) {
        log::warn(stt::kTranscriptionLog, "Failed to start live transcription: {}",
                  started.error());
    }
}

}  // namespace

std::optional<std::string> ManagerTranscriptionControl::get_current_model() const {
    return manager_->get_current_model();
}

std::expected<void, std::string> ManagerTranscriptionControl::load_model(
    std::string_view model_id) {
    return manager_->load_model(std::string(model_id));
}

std::expected<void, std::string> ManagerTranscriptionControl::unload_model() {
    // This call yields no result to pass on, so the command reports success.
    manager_->unload_model();
    return {};
}

std::optional<std::string> ManagerTranscriptionControl::load_failure(
    std::string_view model_id) const {
    return manager_->load_failure(model_id);
}

void ManagerDictationTranscription::initiate_model_load(const std::string& model_id) {
    manager_->initiate_model_load(model_id);
}

void ManagerDictationTranscription::stop_partial_session() {
    manager_->stop_partial_session();
}

std::uint64_t ManagerDictationTranscription::next_processing_run() {
    // fetch_add returns the value before the addition, hence the + 1: with the counter at 4 it
    // stores 5 and returns 5. Being one atomic step, it gives two callers at the same time
    // different numbers.
    return manager_->state().processing_run_counter.fetch_add(1) + 1;
}

std::uint64_t ManagerDictationTranscription::next_partial_generation() {
    return manager_->state().partial_generation.fetch_add(1) + 1;
}

std::optional<models::EngineType> ManagerDictationTranscription::engine_type(
    const std::string& model_id) {
    const auto model = manager_->options().models->get_model_info(model_id);
    // An unknown model has no engine. In start_realtime_session the empty value equals none of the
    // named engines, so such a model goes on to the search for a server source.
    if (!model)
        return std::nullopt;
    return model->engine_type;
}

void ManagerDictationTranscription::start_partial_session(LiveSessionStart start) {
    auto& state = manager_->state();
    {
        // The entry takes copies and must come before the worker below, which moves the same
        // fields out of `start`. The lock ends with this block, so it is not held while the thread
        // is started.
        std::lock_guard lock(state.partial_session_mutex);
        state.partial_session =
            stt::PartialSession{start.binding_id, start.session_number, start.stop};
    }
    // The interval arrives as seconds in a double and is cut to whole nanoseconds: 0.5 becomes
    // 500,000,000.
    stt::PartialWorker worker{
        .manager = *manager_,
        .binding_id = std::move(start.binding_id),
        .model_id = std::move(start.model_id),
        .params = {.window = start.params.window,
                   .interval = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::duration<double>(start.params.interval_seconds)),
                   .min_samples = start.params.min_samples,
                   .min_new_samples = start.params.min_new_samples},
        .session_number = start.session_number,
        .stop = std::move(start.stop),
        .recorder = recorder_,
    };
    spawn_live_thread([worker = std::move(worker)] { stt::run_partial_session(worker); });
}

stt::DictationFollower ManagerDictationTranscription::follower(LiveSessionStart start) const {
    // The two ends part here: the sender goes into the session and the receiver beside it, so
    // whoever holds the follower's session can send commands to the worker that reads them.
    auto [commands, receiver] = audio_toolkit::make_channel<stt::RealtimeCommand>();
    return {
        .manager = *manager_,
        .session =
            stt::RealtimeSession{std::move(start.binding_id), std::move(start.model_id),
                                 start.session_number, std::move(start.stop), std::move(commands)},
        .recording = stt::speech_runs_tap(recorder_),
        .commands = std::move(receiver),
    };
}

void ManagerDictationTranscription::start_offline_session(LiveSessionStart start) {
    // The command receiver moves only: the thread body holds it through a shared pointer.
    auto worker = std::make_shared<stt::AppleSpeechWorker>(
        stt::AppleSpeechWorker{.follower = follower(std::move(start)), .whisper = whisper_});
    spawn_live_thread([worker] { stt::run_apple_speech_session(std::move(*worker)); });
}

void ManagerDictationTranscription::start_utterance_session(LiveSessionStart start) {
    // Taken out first, because follower() consumes `start` and does not carry the hints on.
    stt::RecognitionHints hints = std::move(start.hints);
    auto worker = std::make_shared<stt::DictationFollower>(follower(std::move(start)));
    spawn_live_thread(
        [worker, hints = std::move(hints)] { stt::run_row_session(std::move(*worker), hints); });
}

bool ManagerDictationTranscription::start_realtime_session(LiveSessionStart start) {
    // The engine decides before anything is moved or stored, so each return of false leaves the
    // manager's current session entry as it was.
    const auto engine = engine_type(start.model_id);
    if (engine == models::EngineType::AppleSpeech ||
        engine == models::EngineType::AppleSpeechStreaming) {
        if (!manager_->options().apple_speech->available())
            return false;
        start_offline_session(std::move(start));
        return true;
    }
    if (engine == models::EngineType::Whisper || engine == models::EngineType::Parakeet) {
        // `engine` holds a value here, since an empty optional would have matched neither
        // comparison.
        if (!stt::heard_in_utterances(*engine, manager_->settings()))
            return false;
        start_utterance_session(std::move(start));
        return true;
    }
    const auto source = realtime_model_source(*manager_, start.model_id);
    if (!source)
        return false;  // the action logs it
    auto [commands, receiver] = audio_toolkit::make_channel<stt::RealtimeCommand>();
    {
        // Replaces the session entry with one that holds the sending end of the channel; the
        // worker below gets the receiving end. Identifiers and stop are copied here because the
        // worker takes the originals by move.
        auto& state = manager_->state();
        std::lock_guard lock(state.partial_session_mutex);
        state.partial_session =
            stt::RealtimeSession{start.binding_id, start.model_id, start.session_number, start.stop,
                                 std::move(commands)};
    }
    stt::servers::RealtimeWorker worker{
        .manager = *manager_,
        .endpoint = std::string(stt::servers::kMlxAudioBaseUrl),
        .binding_id = std::move(start.binding_id),
        .model_id = std::move(start.model_id),
        .model_source = *source,
        .session_number = start.session_number,
        .stop = std::move(start.stop),
        .recording = stt::servers::recording_tap(recorder_),
        .commands = std::move(receiver),
        .timings = {},
    };
    // The command receiver moves only: the thread body holds it through a shared pointer.
    auto shared = std::make_shared<stt::servers::RealtimeWorker>(std::move(worker));
    // The body moves the worker out of the shared pointer, so it can run only once.
    spawn_live_thread([shared] { stt::servers::run_realtime_session(std::move(*shared)); });
    return true;
}

}  // namespace wim_dax::app
