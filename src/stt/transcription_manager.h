#pragma once

// The owner of the one loaded recognition engine: loading it on demand or in the background,
// releasing it on request, after use or when idle, announcing every model change, and turning
// recordings into text with it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/bridge/event_sink.h"
#include "platform/threads/task_group.h"
#include "platform/threads/thread.h"
#include "settings/settings_copy.h"
#include "settings/settings_types.h"
#include "stt/apple_speech.h"
#include "stt/engine_dispatch.h"
#include "stt/engine_runners.h"
#include "stt/file_transcriber.h"
#include "stt/live_session.h"
#include "stt/load_failures.h"
#include "stt/loaded_engine.h"
#include "stt/manager_clock.h"
#include "stt/model_lookup.h"
#include "stt/sidecar.h"
#include "stt/timed_segment.h"

namespace wim_dax::stt {

inline constexpr std::string_view kTranscriptionLog = "wim_dax::managers::transcription";

struct TranscriptionManagerOptions {
    // None: events are dropped.
    platform::EventSink* events = nullptr;
    std::shared_ptr<ModelLookup> models;                  // required
    std::function<settings::AppSettings()> get_settings;  // required
    bool emits_events = true;
    // Required: the composition root gives the engines of the engine package.
    std::shared_ptr<EngineLoader> engine_loader;
    // Default: the platform's speech bridge.
    std::shared_ptr<AppleSpeechRecognizer> apple_speech;
    // The supervisor of the local speech servers, looked up when needed; none while absent.
    std::function<SidecarManager*()> sidecar_manager;
    // Builds the engines of the server families; none: those models cannot be loaded.
    std::shared_ptr<SidecarEngineBuilder> sidecar_builder;
    // Hands a finished recording and its text to the voice-cloning collector; none: absent.
    std::function<void(const SharedSamples&, const std::string&)> voice_cloning_collector;
    // Default: the system clocks.
    std::shared_ptr<ManagerClock> clock;
    // The idle watcher's step sleep; default: the clock's.
    std::function<void(std::chrono::milliseconds)> idle_sleep;
};

struct TranscriptionResult {
    std::string text;
    std::vector<TimedSegment> segments;
    std::string model_id;
    std::uint64_t audio_ms = 0;
    std::uint64_t model_wait_ms = 0;
    std::uint64_t inference_ms = 0;
    std::uint64_t total_ms = 0;
    bool ready_at_entry = false;
    bool prompt_applied = false;
};

// The engine slot with its poisoned mark: a holder that leaves through an exception marks it.
struct EngineSlot {
    std::mutex mutex;
    std::optional<LoadedEngine> engine;
    std::atomic<bool> poisoned{false};
};

class EngineGuard {
public:
    explicit EngineGuard(EngineSlot& slot);
    ~EngineGuard();
    EngineGuard(EngineGuard&&) = default;

    std::optional<LoadedEngine>& operator*() { return slot_->engine; }
    std::optional<LoadedEngine>* operator->() { return &slot_->engine; }

private:
    EngineSlot* slot_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_entry_;
};

// Everything a copy of the manager shares.
// How long a shutdown waits for a model load under way.
inline constexpr std::chrono::seconds kShutdownLoadWait{5};

struct TranscriptionManagerState {
    explicit TranscriptionManagerState(TranscriptionManagerOptions options);

    TranscriptionManagerOptions options;
    EngineSlot engine;
    std::atomic<std::uint64_t> engine_generation{0};
    std::mutex transcription_lock;
    std::mutex load_lock;
    std::mutex pending_releases_mutex;
    std::condition_variable pending_releases_done;
    std::uint64_t pending_releases = 0;
    std::mutex current_model_mutex;
    std::optional<std::string> current_model_id;
    std::atomic<std::uint64_t> last_activity_ms{0};
    std::atomic<bool> shutdown_notice{false};
    std::atomic<bool> shutdown_signal{false};
    std::mutex idle_watcher_mutex;
    std::optional<threads::Thread> idle_watcher;
    std::thread::id idle_watcher_id;
    std::mutex background_loading_mutex;
    std::condition_variable background_load_done;
    bool background_loading = false;
    std::mutex pending_model_mutex;
    std::optional<std::string> pending_model_id;
    std::mutex partial_session_mutex;
    std::optional<LiveSession> partial_session;
    std::atomic<std::uint64_t> partial_generation{0};
    std::atomic<std::uint64_t> processing_run_counter{0};
    std::atomic<std::uint64_t> cancelled_through{0};
    std::atomic<bool> final_transcription_active{false};
    LoadFailures load_failures;
    // Background loads, engine releases and voice-cloning hand-overs: shutdown joins them.
    threads::TaskGroup tasks;
};

class TranscriptionManager : public FileTranscriber {
public:
    // Starts the idle watcher. Fails only when a required option is missing.
    static std::expected<TranscriptionManager, std::string> create(
        TranscriptionManagerOptions options);

    // A copy shares every field; only the instance made by create runs shutdown when dropped.
    TranscriptionManager(const TranscriptionManager& other);
    TranscriptionManager(TranscriptionManager&& other) noexcept;
    TranscriptionManager& operator=(const TranscriptionManager&) = delete;
    ~TranscriptionManager();

    TranscriptionManagerState& state() const { return *state_; }
    const TranscriptionManagerOptions& options() const { return state_->options; }
    settings::AppSettings settings() const;
    // The same, for code that reads its fields through their headers.
    settings::SettingsCopy settings_copy() const;

    EngineGuard lock_engine() const;
    std::optional<std::string> get_current_model() const;
    void set_current_model(std::optional<std::string> model_id) const;
    // The slot holds an engine and it is this model's.
    bool is_loaded(std::string_view model_id) const;

    std::expected<void, std::string> load_model(const std::string& model_id) const;
    // Why the model last failed to load or to run its first time; none once it has loaded since.
    std::optional<std::string> load_failure(std::string_view model_id) const;
    void initiate_model_load(std::string_view model_id) const;
    void unload_model() const;
    void maybe_unload_immediately(std::string_view reason) const;
    void stop_partial_session() const;
    // Every processing run started so far counts as cancelled: its result is dropped.
    void cancel_processing_runs() const;
    void shutdown() const;

    // One pass of the idle watcher after its sleep.
    void check_idle() const;

    // Sends "model-state-changed" when this instance announces model changes.
    void emit_model_state(std::string_view event_type, std::optional<std::string> model_id,
                          std::optional<std::string> model_name,
                          std::optional<std::string> error) const;

    std::expected<TranscriptionResult, std::string> transcribe(
        const SharedSamples& samples, const settings::AppSettings& settings,
        const std::optional<std::vector<std::string>>& prompt_words) const;

    // A whole file, with the engine's timed segments always kept; takes the transcription
    // lock, so file transcriptions on one manager run one after the other. Blocking.
    std::expected<TranscriptionOutput, std::string> transcribe_file_samples(
        const SharedSamples& samples, const settings::AppSettings& settings) const override;

    std::expected<TranscriptionOutput, std::string> run_engine(
        LoadedEngine& engine, std::span<const float> samples, const settings::AppSettings& settings,
        SegmentMode mode, const std::optional<std::vector<std::string>>& prompt_words) const;

    std::expected<TranscriptionResult, std::string> transcribe_for_dictation(
        std::string_view binding_id, std::string_view model_id, const SharedSamples& samples,
        const settings::AppSettings& settings,
        const std::optional<std::vector<std::string>>& prompt_words) const;

    // Waits while a background load runs, up to `deadline`; false when it still runs then.
    bool wait_for_background_load(ManagerClock::TimePoint deadline) const;

private:
    explicit TranscriptionManager(std::shared_ptr<TranscriptionManagerState> state);

    void run_idle_watcher() const;
    void run_background_loads(std::string model_id) const;
    void warm_up(const std::string& model_id) const;
    void hand_to_voice_cloning(const SharedSamples& samples, const std::string& text) const;

    std::shared_ptr<TranscriptionManagerState> state_;
    bool owns_shutdown_ = false;
};

// Sends "partial-transcription" with the text as a JSON string; failures are dropped.
void emit_partial_transcription(platform::EventSink* events, const std::string& text);

}  // namespace wim_dax::stt
