/*
 * Keeps one speech engine in a mutex-guarded slot and decides when it is loaded, warmed up,
 * dropped and given up at shutdown. load_model does the loading, on the caller's thread or on the
 * background thread that initiate_model_load starts. Loads, unloads and the warm-up hold the load
 * lock from end to end, and take the slot mutex only for the moment they move the engine in or
 * out. Copies of a manager share one state, and the object that came from create shuts it down. A
 * watcher thread unloads the engine after the idle time in the settings.
 */
#include "stt/transcription_manager.h"

#include <utility>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "settings/app_settings.h"
#include "stt/engine_construction.h"

namespace wim_dax::stt {
namespace {

using settings::ModelUnloadTimeout;

// A hundred steps of 100 ms put ten seconds between idle checks, while the shutdown signal is
// still looked at after each step.
constexpr auto kIdleStep = std::chrono::milliseconds(100);
// Two seconds at the engines' rate: Whisper passes over a second or less without running.
constexpr std::size_t kWarmUpSamples = 32'000;
constexpr int kIdleSteps = 100;

// No value means that the watcher leaves the engine alone. That includes Immediately, which
// maybe_unload_immediately handles at the end of a transcription.
std::optional<std::uint64_t> idle_limit_ms(ModelUnloadTimeout timeout) {
    switch (timeout) {
        case ModelUnloadTimeout::Never:
        case ModelUnloadTimeout::Immediately:
            return std::nullopt;
        case ModelUnloadTimeout::Sec5:
            return 5'000;
        case ModelUnloadTimeout::Min2:
            return 120'000;
        case ModelUnloadTimeout::Min5:
            return 300'000;
        case ModelUnloadTimeout::Min10:
            return 600'000;
        case ModelUnloadTimeout::Min15:
            return 900'000;
        case ModelUnloadTimeout::Hour1:
            return 3'600'000;
    }
    return std::nullopt;
}

nlohmann::json optional_text(const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

// System speech is asked directly, as there is no download to look at. For the server models, one
// without a url counts as available though not downloaded; one with a url must have been
// downloaded.
bool is_available(const TranscriptionManager& manager, const models::ModelInfo& model) {
    using models::EngineType;
    switch (model.engine_type) {
        case EngineType::AppleSpeech:
        case EngineType::AppleSpeechStreaming:
            return manager.options().apple_speech->available();
        case EngineType::MlxAudioStt:
        case EngineType::GemmaAudioStt:
        case EngineType::HiggsAudioStt:
            return model.is_downloaded || !model.url;
        default:
            return model.is_downloaded;
    }
}

}  // namespace

// Remembers how many exceptions were already in flight, so that the destructor can tell a new one
// from one that was unwinding before the lock was taken.
EngineGuard::EngineGuard(EngineSlot& slot)
    : slot_(&slot), lock_(slot.mutex), exceptions_at_entry_(std::uncaught_exceptions()) {}

EngineGuard::~EngineGuard() {
    // A guard made with the count at 0 and destroyed at 1 marks the slot; one made during other
    // cleanup, with 1 at both ends, does not. A guard that was moved from owns no lock and is
    // skipped. The mutex is still held here, as members are destroyed after this body.
    if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_entry_) {
        slot_->poisoned = true;
    }
}

TranscriptionManagerState::TranscriptionManagerState(TranscriptionManagerOptions options_in)
    : options(std::move(options_in)) {
    if (!options.apple_speech) {
        options.apple_speech = platform_apple_speech();
    }
    if (!options.clock) {
        options.clock = system_manager_clock();
    }
    if (!options.idle_sleep) {
        // The lambda keeps its own copy of the clock pointer and so does not refer back to the
        // options.
        options.idle_sleep = [clock = options.clock](std::chrono::milliseconds step) {
            clock->sleep_for(step);
        };
    }
    // Idle time counts from the creation of the state until the first transcription.
    last_activity_ms = options.clock->unix_ms().value_or(0);
}

// Fails only when a required option is absent. A watcher thread that cannot start is logged, and
// the manager then works without idle unloading.
std::expected<TranscriptionManager, std::string> TranscriptionManager::create(
    TranscriptionManagerOptions options) {
    if (!options.models || !options.get_settings || !options.engine_loader) {
        return std::unexpected(std::string(
            "The transcription manager needs the model catalogue, the settings and the engines."));
    }
    TranscriptionManager manager(std::make_shared<TranscriptionManagerState>(std::move(options)));
    // Set on this one object; the copy captured by the watcher below does not own the shutdown, so
    // its end does not stop the shared state.
    manager.owns_shutdown_ = true;
    auto& state = *manager.state_;
    // run_idle_watcher begins by taking this mutex, so the new thread cannot go further before its
    // handle has been stored.
    std::lock_guard lock(state.idle_watcher_mutex);
    auto watcher = threads::spawn(
        {}, [watcher = TranscriptionManager(manager)] { watcher.run_idle_watcher(); });
    if (!watcher) {
        log::error(kTranscriptionLog, "Failed to start the idle watcher thread: {}",
                   watcher.error());
    } else {
        state.idle_watcher = std::move(*watcher);
    }
    return manager;
}

TranscriptionManager::TranscriptionManager(std::shared_ptr<TranscriptionManagerState> state)
    : state_(std::move(state)) {}

TranscriptionManager::TranscriptionManager(const TranscriptionManager& other)
    : state_(other.state_), owns_shutdown_(false) {}

// Ownership of the shutdown moves along, so returning the manager from create does not shut it
// down when the local object is destroyed.
TranscriptionManager::TranscriptionManager(TranscriptionManager&& other) noexcept
    : state_(std::move(other.state_)), owns_shutdown_(std::exchange(other.owns_shutdown_, false)) {}

settings::AppSettings TranscriptionManager::settings() const {
    return state_->options.get_settings();
}

settings::SettingsCopy TranscriptionManager::settings_copy() const {
    return settings::SettingsCopy(state_->options.get_settings());
}

TranscriptionManager::~TranscriptionManager() {
    // A manager that was moved from has neither the ownership nor a state.
    if (owns_shutdown_ && state_) {
        shutdown();
    }
}

// The lock is taken before the poisoned mark is read, since the guard's destructor writes that
// mark under the same mutex. A marked slot stays usable; the mark leads to a warning, not to a
// refusal.
EngineGuard TranscriptionManager::lock_engine() const {
    EngineGuard guard(state_->engine);
    if (state_->engine.poisoned) {
        log::warn(kTranscriptionLog, "Engine mutex was poisoned by a previous panic, recovering");
    }
    return guard;
}

std::optional<std::string> TranscriptionManager::get_current_model() const {
    std::lock_guard lock(state_->current_model_mutex);
    return state_->current_model_id;
}

void TranscriptionManager::set_current_model(std::optional<std::string> model_id) const {
    std::lock_guard lock(state_->current_model_mutex);
    state_->current_model_id = std::move(model_id);
}

// True only with an engine in the slot and a matching id. While a run has the engine out this
// answers false although the id is still set, so callers that need certainty ask under the load
// lock. The slot mutex is taken before the id's mutex.
bool TranscriptionManager::is_loaded(std::string_view model_id) const {
    auto slot = lock_engine();
    if (!slot->has_value()) {
        return false;
    }
    std::lock_guard lock(state_->current_model_mutex);
    return state_->current_model_id == model_id;
}

// Absent texts go out as JSON null, so the payload has the same four keys in each event.
void TranscriptionManager::emit_model_state(std::string_view event_type,
                                            std::optional<std::string> model_id,
                                            std::optional<std::string> model_name,
                                            std::optional<std::string> error) const {
    if (!state_->options.emits_events || state_->options.events == nullptr) {
        return;
    }
    const nlohmann::json payload{{"event_type", event_type},
                                 {"model_id", optional_text(model_id)},
                                 {"model_name", optional_text(model_name)},
                                 {"error", optional_text(error)}};
    (void)state_->options.events->emit("model-state-changed", payload);
}

// Loads on the calling thread and returns once the engine is in the slot or the attempt has
// failed. The caller must not hold the load lock or the engine slot, as both are taken here.
std::expected<void, std::string> TranscriptionManager::load_model(
    const std::string& model_id) const {
    auto& state = *state_;
    const auto start = state.options.clock->now();
    log::debug(kTranscriptionLog, "Starting to load model: {}", model_id);
    // A cheap first look that needs no load lock and sends no events when the model is already
    // there.
    if (is_loaded(model_id)) {
        return {};
    }
    emit_model_state("loading_started", model_id, std::nullopt, std::nullopt);
    const auto model = state.options.models->get_model_info(model_id);
    if (!model) {
        return std::unexpected(models::model_not_found_error(model_id));
    }
    if (!is_available(*this, *model)) {
        return std::unexpected(
            report_load_failure(*this, model_id, *model, "Model not downloaded"));
    }
    stop_partial_session();
    std::lock_guard load(state.load_lock);
    {
        std::unique_lock releases(state.pending_releases_mutex);
        // Engines handed off by unload_model may still be going away on other threads. Waiting for
        // them keeps the old engine from overlapping with the new one. No further release can be
        // added meanwhile, because unload_model needs the load lock held here.
        state.pending_releases_done.wait(releases, [&] { return state.pending_releases == 0; });
    }
    // Another thread may have loaded this model while this one waited for the lock. The event
    // completes the loading_started already sent.
    if (is_loaded(model_id)) {
        emit_model_state("loading_completed", model_id, model->name, std::nullopt);
        return {};
    }
    std::optional<LoadedEngine> previous;
    {
        auto slot = lock_engine();
        // The old engine leaves the slot before the new one is built, so the two are not held at
        // the same time; the price is that a failed build leaves no model loaded.
        previous = std::exchange(*slot, std::nullopt);
    }
    if (previous) {
        // Counted at the removal and again after the build: a change from one model to another
        // adds 2, a first load adds 1, and a failed build after a removal still adds 1.
        ++state.engine_generation;
        set_current_model(std::nullopt);
        if (SidecarEngine* sidecar = previous->sidecar()) {
            // A server that does not let go of its model ends the load here, with the slot empty
            // and no current model.
            if (auto released = sidecar->release_model(); !released) {
                return std::unexpected(report_load_failure(
                    *this, model_id, *model,
                    fmt::format(
                        "Failed to release the previous mlx-audio model before loading '{}': {}",
                        model_id, released.error())));
            }
        }
        previous.reset();
    }
    // Building can take long, so it runs under the load lock but without the slot mutex; is_loaded
    // can be asked meanwhile and answers false.
    auto built = build_engine(*this, model_id, *model);
    if (!built) {
        return std::unexpected(std::move(built.error()));
    }
    {
        auto slot = lock_engine();
        *slot = std::move(*built);
    }
    ++state.engine_generation;
    // The id follows the engine; between the two steps is_loaded finds an engine without a
    // matching id and answers false.
    set_current_model(model_id);
    // Forgets an earlier failure of this model; warm_up can record a new one afterwards.
    state.load_failures.clear(model_id);
    emit_model_state("loading_completed", model_id, model->name, std::nullopt);
    log::debug(kTranscriptionLog, "Successfully loaded transcription model: {} (took {}ms)",
               model_id, elapsed_ms(start, state.options.clock->now()));
    return {};
}

// Empties the slot at once but leaves the release of the engine to another thread, so the caller
// need not wait for a server or a destructor. The generation and the event go ahead even when the
// slot was already empty.
void TranscriptionManager::unload_model() const {
    auto& state = *state_;
    const auto start = state.options.clock->now();
    log::debug(kTranscriptionLog, "Starting to unload model");
    stop_partial_session();
    std::lock_guard load(state.load_lock);
    std::optional<LoadedEngine> taken;
    {
        auto slot = lock_engine();
        taken = std::exchange(*slot, std::nullopt);
    }
    ++state.engine_generation;
    set_current_model(std::nullopt);
    emit_model_state("unloaded", std::nullopt, std::nullopt, std::nullopt);
    if (taken) {
        {
            // Counted before the thread starts and with the load lock held, so the next load_model
            // is sure to see this release and wait for it.
            std::lock_guard releases(state.pending_releases_mutex);
            ++state.pending_releases;
        }
        // Shared ownership lets the lambda be copied into the task and still be called here if the
        // thread does not start.
        auto engine = std::make_shared<std::optional<LoadedEngine>>(std::move(taken));
        auto release = [engine, shared = state_] {
            if (SidecarEngine* sidecar = (*engine)->sidecar()) {
                if (auto released = sidecar->release_model(); !released) {
                    log::warn(kTranscriptionLog, "Failed to release unloaded mlx-audio model: {}",
                              released.error());
                }
            }
            // Destroys the engine itself, whoever still holds the pointer, and does so before the
            // count falls, so a waiting load goes on only once the engine is gone.
            engine->reset();
            {
                std::lock_guard releases(shared->pending_releases_mutex);
                if (shared->pending_releases > 0) {
                    --shared->pending_releases;
                }
            }
            shared->pending_releases_done.notify_all();
        };
        if (auto spawned = state.tasks.spawn({}, release); !spawned) {
            log::warn(kTranscriptionLog, "Failed to start the engine release thread: {}",
                      spawned.error());
            // Without this fallback the count would never return to zero and the next load would
            // wait forever. It takes only the release mutex, so it can run under the load lock.
            release();
        }
    }
    log::debug(kTranscriptionLog, "Model unloaded manually (took {}ms)",
               elapsed_ms(start, state.options.clock->now()));
}

// Must be called without the load lock, which unload_model takes. With an empty slot it does
// nothing, so no unloaded event is sent.
void TranscriptionManager::maybe_unload_immediately(std::string_view reason) const {
    if (settings().model_unload_timeout != ModelUnloadTimeout::Immediately) {
        return;
    }
    if (!lock_engine()->has_value()) {
        return;
    }
    log::info(kTranscriptionLog, "Immediately unloading model after {}", reason);
    unload_model();
}

void TranscriptionManager::check_idle() const {
    auto& state = *state_;
    const auto limit = idle_limit_ms(settings().model_unload_timeout);
    if (!limit) {
        return;
    }
    const auto now = state.options.clock->unix_ms();
    if (!now) {
        return;
    }
    const std::uint64_t last = state.last_activity_ms;
    // A clock that was set back gives 0 here instead of an unsigned wrap to a huge idle time.
    const std::uint64_t idle = *now > last ? *now - last : 0;
    // The limit itself still counts as in use: with Min2, 120,000 ms keeps the model and 120,001
    // ms unloads it. During a run the slot is empty, so the check passes over an engine at work.
    if (idle <= *limit || !lock_engine()->has_value()) {
        return;
    }
    const auto start = state.options.clock->now();
    log::debug(kTranscriptionLog, "Starting to unload model due to inactivity");
    unload_model();
    emit_model_state("unloaded", std::nullopt, std::nullopt, std::nullopt);
    log::debug(kTranscriptionLog, "Model unloaded due to inactivity (took {}ms)",
               elapsed_ms(start, state.options.clock->now()));
}

void TranscriptionManager::run_idle_watcher() const {
    auto& state = *state_;
    {
        // Waits for create to store the thread handle, then leaves the id by which shutdown can
        // tell whether it is running on this very thread.
        std::lock_guard lock(state.idle_watcher_mutex);
        state.idle_watcher_id = std::this_thread::get_id();
    }
    while (!state.shutdown_signal) {
        for (int step = 0; step < kIdleSteps && !state.shutdown_signal; ++step) {
            state.options.idle_sleep(kIdleStep);
        }
        // The steps may have ended because of the shutdown, in which case no further idle check is
        // wanted.
        if (state.shutdown_signal) {
            break;
        }
        check_idle();
    }
    log::debug(kTranscriptionLog, "Idle watcher thread shutting down gracefully");
}

// Returns without waiting for the load; a failure is logged by the background thread. Blank names
// are ignored.
void TranscriptionManager::initiate_model_load(std::string_view requested) const {
    const std::string model_id(text::trim(requested));
    if (model_id.empty()) {
        return;
    }
    auto& state = *state_;
    std::lock_guard lock(state.background_loading_mutex);
    if (state.background_loading) {
        // One request is remembered and a later one replaces it: if B and then C are asked for
        // while A loads, C is loaded next and B is dropped.
        std::lock_guard pending(state.pending_model_mutex);
        state.pending_model_id = model_id;
        return;
    }
    if (is_loaded(model_id)) {
        return;
    }
    // Set before the thread exists and under the mutex, so a caller that waits right after this
    // function sees the load as running.
    state.background_loading = true;
    auto spawned = state.tasks.spawn({}, [manager = TranscriptionManager(*this), model_id] {
        manager.run_background_loads(model_id);
    });
    if (!spawned) {
        log::error(kTranscriptionLog, "Failed to start the background model load: {}",
                   spawned.error());
        // No thread will clear the flag, so it is cleared here and the waiters are woken;
        // otherwise they would sit until their deadline.
        state.background_loading = false;
        state.background_load_done.notify_all();
    }
}

void TranscriptionManager::run_background_loads(std::string model_id) const {
    auto& state = *state_;
    // Also clears the flag when a load ends through an exception, so waiters never hang.
    struct Done {
        TranscriptionManagerState& state;
        bool finished = false;
        ~Done() {
            // After a normal end the flag was already cleared under the lock, and a new load may
            // have set it again since; clearing it twice would hide that load.
            if (!finished) {
                std::lock_guard lock(state.background_loading_mutex);
                state.background_loading = false;
            }
            state.background_load_done.notify_all();
        }
    } done{state};
    while (true) {
        // A failed load does not end the loop, so a request that came in meanwhile still gets its
        // turn.
        if (auto loaded = load_model(model_id); !loaded) {
            log::error(kTranscriptionLog, "Failed to load model '{}': {}", model_id,
                       loaded.error());
        } else {
            warm_up(model_id);
        }
        // Taking the pending request and clearing the flag happen under one lock. A request from
        // initiate_model_load is therefore either found here or sees the flag down and starts its
        // own thread; none falls in between.
        std::lock_guard lock(state.background_loading_mutex);
        std::optional<std::string> next;
        {
            std::lock_guard pending(state.pending_model_mutex);
            next = std::exchange(state.pending_model_id, std::nullopt);
        }
        // A shutdown waits for this thread: it loads no further model.
        if (!next || is_loaded(*next) || state.shutdown_signal) {
            state.background_loading = false;
            done.finished = true;
            return;
        }
        model_id = std::move(*next);
    }
}

// One run over two seconds of silence while the load still counts as running, so that what an
// engine sets up on its first run is in place before the first dictation rather than in it.
void TranscriptionManager::warm_up(const std::string& model_id) const {
    auto& state = *state_;
    // Keeps loads, unloads and transcriptions from touching the engine while it is out of the
    // slot.
    std::lock_guard load(state.load_lock);
    std::optional<LoadedEngine> engine;
    {
        auto slot = lock_engine();
        // Servers and the system recogniser keep their own state; nothing here to warm.
        const bool in_process = slot->has_value() && (*slot)->sidecar() == nullptr &&
                                !std::holds_alternative<AppleSpeechEngine>((*slot)->handle);
        // load_model has let go of the load lock by now, so the model may have been unloaded or
        // replaced in between.
        if (!in_process || get_current_model() != model_id) {
            return;
        }
        engine = std::exchange(*slot, std::nullopt);
    }
    const auto start = state.options.clock->now();
    const std::vector<float> silence(kWarmUpSamples, 0.0F);
    const auto output = run_engine(*engine, silence, settings(), SegmentMode::Never, std::nullopt);
    {
        auto slot = lock_engine();
        // A shutdown may have emptied the slot already; putting the engine back would leave one
        // behind, so it is destroyed with the local instead.
        if (!state.shutdown_signal) {
            *slot = std::move(engine);
        }
    }
    if (!output) {
        log::warn(kTranscriptionLog, "Warming up model {} failed: {}", model_id, output.error());
        // The engine stays loaded after a failed first run; the failure is kept for load_failure
        // to report.
        state.load_failures.record(
            model_id,
            fmt::format("Model {} loaded but failed its first run: {}", model_id, output.error()));
        return;
    }
    log::info(kTranscriptionLog, "Warmed up model {} in {}ms", model_id,
              elapsed_ms(start, state.options.clock->now()));
}

std::optional<std::string> TranscriptionManager::load_failure(std::string_view model_id) const {
    return state_->load_failures.of(model_id);
}

// True once no background load is running, at once if there was none; false when the deadline
// passes first. It does not say whether the load succeeded.
bool TranscriptionManager::wait_for_background_load(ManagerClock::TimePoint deadline) const {
    auto& state = *state_;
    std::unique_lock lock(state.background_loading_mutex);
    return wait_until_done(*state.options.clock, state.background_load_done, lock, deadline,
                           [&] { return !state.background_loading; });
}

// Signals the live session to stop but does not wait until it has. The session is taken out under
// its mutex and signalled after the mutex is free.
void TranscriptionManager::stop_partial_session() const {
    auto& state = *state_;
    std::optional<LiveSession> session;
    {
        std::lock_guard lock(state.partial_session_mutex);
        session = std::exchange(state.partial_session, std::nullopt);
    }
    if (session) {
        std::visit(
            [](auto& live) {
                log::debug(kTranscriptionLog,
                           "Stopping partial transcription session {} for binding {}",
                           live.session_number, live.binding_id);
                // A realtime session also gets an abort through its command channel, ahead of the
                // stop flag that both kinds share.
                if constexpr (std::is_same_v<std::decay_t<decltype(live)>, RealtimeSession>) {
                    live.commands.send(RealtimeAbort{});
                }
                *live.stop = true;
            },
            *session);
    }
    // Rises even when there was no session to stop.
    ++state.partial_generation;
}

void TranscriptionManager::cancel_processing_runs() const {
    // A mark, not a flag: with the counter at 7 the mark becomes 7, and numbers handed out later
    // lie beyond it.
    state_->cancelled_through = state_->processing_run_counter.load();
}

void TranscriptionManager::shutdown() const {
    auto& state = *state_;
    // The exchange lets one caller through; a later or simultaneous call returns at once, without
    // waiting for the first to finish.
    if (state.shutdown_signal.exchange(true)) {
        return;
    }
    state.shutdown_notice = true;
    cancel_processing_runs();
    stop_partial_session();
    // A load under way ends before the engine goes, so that it leaves none behind; but a model's
    // load cannot be stopped midway, and a quit waits for it only a few seconds.
    if (!state.tasks.wait_idle(kShutdownLoadWait)) {
        log::warn(kTranscriptionLog,
                  "A model load was still under way at the shutdown; it ends with the program");
    }
    {
        // Taken after the wait for the tasks, so an engine that a load stored in that time is
        // dropped here too.
        auto slot = lock_engine();
        slot->reset();
    }
    set_current_model(std::nullopt);
    std::optional<threads::Thread> watcher;
    bool on_watcher = false;
    {
        // The handle is taken out under the mutex but joined outside it, because the watcher locks
        // the same mutex as it starts and a join under the lock could wait forever.
        std::lock_guard lock(state.idle_watcher_mutex);
        watcher = std::exchange(state.idle_watcher, std::nullopt);
        on_watcher = state.idle_watcher_id == std::this_thread::get_id();
    }
    if (!watcher || !watcher->joinable()) {
        return;
    }
    // A thread cannot join itself, so on the watcher's own thread the handle is let go.
    if (on_watcher) {
        watcher->detach();
        return;
    }
    watcher->join();
    log::debug(kTranscriptionLog, "Idle watcher thread joined successfully");
}

// The task holds its own copies of the shared samples and the text, so the caller may move its
// text away right after this returns. A task that fails to start is passed over, as the
// transcription does not depend on it.
void TranscriptionManager::hand_to_voice_cloning(const SharedSamples& samples,
                                                 const std::string& text) const {
    const auto& collector = state_->options.voice_cloning_collector;
    if (text.empty() || !collector) {
        return;
    }
    (void)state_->tasks.spawn({}, [collector, samples, text] { collector(samples, text); });
}

std::expected<TranscriptionOutput, std::string> TranscriptionManager::run_engine(
    LoadedEngine& engine, std::span<const float> samples, const settings::AppSettings& settings,
    SegmentMode mode, const std::optional<std::vector<std::string>>& prompt_words) const {
    // The qualified name reaches the free function; the bare name would find this member first.
    return stt::run_engine(engine, samples, settings, mode, prompt_words,
                           *state_->options.apple_speech);
}

void emit_partial_transcription(platform::EventSink* events, const std::string& text) {
    // A null sink is allowed and means that nobody is listening.
    if (events != nullptr) {
        (void)events->emit("partial-transcription", nlohmann::json(text));
    }
}

}  // namespace wim_dax::stt
