#pragma once

// A dictation application for tests: real settings in a temporary home, the headless main
// thread, windows and tray, and recording stand-ins for the recorder, the transcription
// manager, the front application and speech output. Every call lands in one ordered log.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "actions/dictation/dictation_app.h"
#include "actions/dictation/headless_layers.h"
#include "platform/secrets/memory_secret_store.h"
#include "settings/settings_copy.h"
#include "settings/settings_service.h"
#include "support/event_recorder.h"
#include "support/temp_home.h"

namespace wim_dax::actions::dictation::test {

using Clock = std::chrono::steady_clock;

struct Call {
    std::string what;
    std::string detail;
    Clock::time_point at;
};

class CallLog {
public:
    void record(std::string what, std::string detail = {});
    std::vector<Call> calls() const;
    std::vector<std::string> names() const;
    std::size_t count(std::string_view what) const;
    // The first call of that name, or none.
    std::optional<Call> first(std::string_view what) const;
    bool wait_for(std::string_view what, std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Call> calls_;
};

// A recorder whose output mute follows the mute override, else the setting it is given.
class FakeRecorder final : public DictationRecorder {
public:
    // `mute_setting` mirrors `mute_while_recording`.
    FakeRecorder(std::shared_ptr<CallLog> log, std::shared_ptr<std::atomic<bool>> mute_setting)
        : log_(std::move(log)), mute_setting_(std::move(mute_setting)) {}

    std::expected<void, std::string> try_start_recording(const std::string& binding_id) override;
    bool is_recording() const override { return recording_.load(); }
    void play_recording_feedback_sound() override;
    void apply_mute_while_recording() override;
    void set_mute_override(std::optional<bool> mute) override;
    void release_recording_state() override;
    void spawn_stop_sound(settings::SoundTheme theme) override;
    // The recording made so far, padded as the recording manager pads it; none when no
    // recording of that binding runs.
    std::optional<audio_toolkit::recording::StoppedRecording> stop_recording(
        const std::string& binding_id) override;

    // Every later start fails with this text (none: starts succeed).
    std::optional<std::string> fail_with;
    // Runs inside every start, first.
    std::function<void()> on_start;
    // Runs while the start sound plays.
    std::function<void()> during_sound;
    void finish_recording() { recording_ = false; }
    // What the next recording holds when it is stopped, and the file handed out with it.
    void set_recorded(std::vector<float> samples,
                      std::shared_ptr<audio_toolkit::UnfinishedRecording> file = nullptr);
    bool output_muted() const { return muted_.load(); }
    std::optional<bool> mute_override() const;

private:
    // Shared: the feedback threads may outlive the harness.
    std::shared_ptr<CallLog> log_;
    std::shared_ptr<std::atomic<bool>> mute_setting_;
    std::atomic<bool> recording_{false};
    std::atomic<bool> muted_{false};
    mutable std::mutex mutex_;
    std::optional<bool> override_;
    std::optional<std::string> recording_binding_;
    std::vector<float> recorded_;
    std::shared_ptr<audio_toolkit::UnfinishedRecording> file_;
};

class FakeTranscription final : public DictationTranscription {
public:
    explicit FakeTranscription(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}

    void initiate_model_load(const std::string& model_id) override;
    void stop_partial_session() override;
    std::uint64_t next_processing_run() override { return ++runs_; }
    std::uint64_t next_partial_generation() override { return ++partials_; }
    std::optional<models::EngineType> engine_type(const std::string& model_id) override;
    void start_partial_session(LiveSessionStart start) override;
    bool start_realtime_session(LiveSessionStart start) override;

    std::map<std::string, models::EngineType> engines;
    bool realtime_source = true;
    std::vector<LiveSessionStart> partials() const;
    std::vector<LiveSessionStart> realtimes() const;

private:
    std::shared_ptr<CallLog> log_;
    std::atomic<std::uint64_t> runs_{0};
    std::atomic<std::uint64_t> partials_{0};
    mutable std::mutex mutex_;
    std::vector<LiveSessionStart> partial_starts_;
    std::vector<LiveSessionStart> realtime_starts_;
};

class FakeFrontApplication final : public FrontApplication {
public:
    std::expected<ActiveAppContext, std::string> frontmost_app_context() override;
    std::optional<pid_t> frontmost_app_pid() override;
    void set(std::expected<ActiveAppContext, std::string> context, std::optional<pid_t> pid);

private:
    std::mutex mutex_;
    std::expected<ActiveAppContext, std::string> context_ =
        std::unexpected(std::string("Null response while looking up frontmost app"));
    std::optional<pid_t> pid_;
};

class FakeSpeech final : public SpeechPlayback {
public:
    std::shared_ptr<std::atomic<bool>> current_stop_flag() override;
    std::shared_ptr<std::atomic<bool>> playing;  // none: nothing plays
};

class DictationHarness {
public:
    // `stored`: the settings file as an earlier run left it; none starts from a fresh home.
    explicit DictationHarness(const std::optional<std::string>& stored = std::nullopt);
    ~DictationHarness();

    void change(const std::function<void(settings::AppSettings&)>& edit);
    settings::SettingsCopy settings();
    // Reads the stored record, for a component that takes a settings reader.
    std::function<settings::AppSettings()> settings_reader();
    // Waits for the main thread's tasks posted so far.
    void settle() { main_thread->drain(); }

    std::vector<PipelineRequest> pipelines() const;
    std::vector<SelectionProbeRequest> probes() const;

    wim_dax::test::TempHome home;
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::shared_ptr<wim_dax::test::EventRecorder> events =
        std::make_shared<wim_dax::test::EventRecorder>();
    std::shared_ptr<HeadlessMainThread> main_thread = std::make_shared<HeadlessMainThread>();
    std::shared_ptr<HeadlessWindows> windows = std::make_shared<HeadlessWindows>();
    std::shared_ptr<HeadlessTray> tray = std::make_shared<HeadlessTray>();
    std::shared_ptr<FakeRecorder> recorder;
    std::shared_ptr<FakeTranscription> transcription = std::make_shared<FakeTranscription>(log);
    std::shared_ptr<FakeFrontApplication> front_app = std::make_shared<FakeFrontApplication>();
    std::shared_ptr<FakeSpeech> speech = std::make_shared<FakeSpeech>();
    std::shared_ptr<DictationApp> app;

private:
    std::shared_ptr<std::atomic<bool>> mute_setting_ = std::make_shared<std::atomic<bool>>(false);
    wim_dax::test::EventRecorder settings_events_;
    std::shared_ptr<secrets::MemorySecretStore> secrets_ =
        std::make_shared<secrets::MemorySecretStore>();
    std::unique_ptr<settings::SettingsService> settings_;
    mutable std::mutex mutex_;
    std::vector<PipelineRequest> pipelines_;
    std::vector<SelectionProbeRequest> probes_;
};

}  // namespace wim_dax::actions::dictation::test
