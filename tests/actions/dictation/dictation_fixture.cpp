#include "dictation_fixture.h"

#include <fstream>

#include "audio_toolkit/recording/recording_manager.h"
#include "settings/app_settings.h"
#include "settings/field/mute_while_recording.h"
#include "settings/settings_writer.h"

namespace wim_dax::actions::dictation::test {

void CallLog::record(std::string what, std::string detail) {
    {
        // The time is taken under the same lock as the push, so times never run backwards along
        // the list.
        std::lock_guard lock(mutex_);
        calls_.push_back({std::move(what), std::move(detail), Clock::now()});
    }
    // Notified after the lock is released, so a woken waiter does not block on it at once; the
    // entry is already in the list by then.
    changed_.notify_all();
}

// Hands out a copy. The methods names, count and first walk such a snapshot without holding the
// lock, so entries added meanwhile do not disturb them.
std::vector<Call> CallLog::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> CallLog::names() const {
    std::vector<std::string> names;
    for (const Call& call : calls()) {
        names.push_back(call.what);
    }
    return names;
}

std::size_t CallLog::count(std::string_view what) const {
    std::size_t found = 0;
    for (const Call& call : calls()) {
        found += call.what == what ? 1 : 0;
    }
    return found;
}

std::optional<Call> CallLog::first(std::string_view what) const {
    for (Call& call : calls()) {
        if (call.what == what) {
            // Moves out of the snapshot, not out of the log, so the entry can be found again.
            return std::move(call);
        }
    }
    return std::nullopt;
}

// An entry logged before the wait counts, so the answer is then true at once; false means the
// timeout passed without one. The condition reads calls_ directly because it runs with the mutex
// held, and going through calls() would lock the same mutex twice.
bool CallLog::wait_for(std::string_view what, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        for (const Call& call : calls_) {
            if (call.what == what) {
                return true;
            }
        }
        return false;
    });
}

std::expected<void, std::string> FakeRecorder::try_start_recording(const std::string& binding_id) {
    // The hook runs before the log entry and before any state changes, so it sees the recorder as
    // it was before this start. A start that fails is still logged, but leaves the recording flag
    // and the binding alone.
    if (on_start) {
        on_start();
    }
    log_->record("try_start_recording", binding_id);
    if (fail_with) {
        return std::unexpected(*fail_with);
    }
    recording_ = true;
    std::lock_guard lock(mutex_);
    recording_binding_ = binding_id;
    return {};
}

void FakeRecorder::set_recorded(std::vector<float> samples,
                                std::shared_ptr<audio_toolkit::UnfinishedRecording> file) {
    std::lock_guard lock(mutex_);
    recorded_ = std::move(samples);
    file_ = std::move(file);
}

std::optional<audio_toolkit::recording::StoppedRecording> FakeRecorder::stop_recording(
    const std::string& binding_id) {
    log_->record("stop_recording", binding_id);
    std::lock_guard lock(mutex_);
    // An empty optional differs from every string, so this covers both no recording and a
    // recording of another binding. The samples and the file then stay for the right stop: after a
    // start of "transcribe", stopping "test" gives none and stopping "transcribe" still gets them.
    if (recording_binding_ != binding_id)
        return std::nullopt;
    recording_binding_.reset();
    recording_ = false;
    std::vector<float> samples = std::move(recorded_);
    // A moved-from vector has no promised content, so it is emptied explicitly. The next recording
    // then holds nothing unless set_recorded is called again.
    recorded_.clear();
    audio_toolkit::recording::pad_short_recording(samples);
    return audio_toolkit::recording::StoppedRecording{std::move(samples), std::move(file_)};
}

void FakeRecorder::play_recording_feedback_sound() {
    // The hook stands for the time the sound is playing, so "start_sound" in the log marks the end
    // of the sound, not its beginning.
    if (during_sound) {
        during_sound();
    }
    log_->record("start_sound");
}

void FakeRecorder::apply_mute_while_recording() {
    // The override wins in both directions: with the setting true and an override of false the
    // output stays as it is. Nothing here unmutes; that happens in release_recording_state.
    if (mute_override().value_or(mute_setting_->load())) {
        muted_ = true;
    }
    // Logged once done, so a test that saw the line sees the mute too.
    log_->record("apply_mute");
}

void FakeRecorder::set_mute_override(std::optional<bool> mute) {
    log_->record("mute_override", mute ? (*mute ? "true" : "false") : "none");
    std::lock_guard lock(mutex_);
    override_ = mute;
}

std::optional<bool> FakeRecorder::mute_override() const {
    std::lock_guard lock(mutex_);
    return override_;
}

void FakeRecorder::release_recording_state() {
    log_->record("release_recording_state");
    {
        std::lock_guard lock(mutex_);
        // The override lasts for one recording. Without this reset the next one would ignore the
        // setting.
        override_.reset();
    }
    muted_ = false;
}

void FakeRecorder::spawn_stop_sound(settings::SoundTheme theme) {
    log_->record("stop_sound", std::string(settings::to_stored_name(theme)));
}

void FakeTranscription::initiate_model_load(const std::string& model_id) {
    log_->record("initiate_model_load", model_id);
}

void FakeTranscription::stop_partial_session() {
    log_->record("stop_partial_session");
}

// The map is read without a lock, so a test fills it before another thread can ask. A model that
// is not listed has no engine type.
std::optional<models::EngineType> FakeTranscription::engine_type(const std::string& model_id) {
    const auto found = engines.find(model_id);
    return found == engines.end() ? std::nullopt : std::optional(found->second);
}

void FakeTranscription::start_partial_session(LiveSessionStart start) {
    log_->record("partial_session", start.model_id);
    std::lock_guard lock(mutex_);
    partial_starts_.push_back(std::move(start));
}

bool FakeTranscription::start_realtime_session(LiveSessionStart start) {
    log_->record("realtime_session", start.model_id);
    std::lock_guard lock(mutex_);
    // The start is kept even when realtime_source is false, so a test can inspect a session that
    // was refused.
    realtime_starts_.push_back(std::move(start));
    return realtime_source;
}

std::vector<LiveSessionStart> FakeTranscription::partials() const {
    std::lock_guard lock(mutex_);
    return partial_starts_;
}

std::vector<LiveSessionStart> FakeTranscription::realtimes() const {
    std::lock_guard lock(mutex_);
    return realtime_starts_;
}

std::expected<ActiveAppContext, std::string> FakeFrontApplication::frontmost_app_context() {
    std::lock_guard lock(mutex_);
    return context_;
}

std::optional<pid_t> FakeFrontApplication::frontmost_app_pid() {
    std::lock_guard lock(mutex_);
    return pid_;
}

void FakeFrontApplication::set(std::expected<ActiveAppContext, std::string> context,
                               std::optional<pid_t> pid) {
    std::lock_guard lock(mutex_);
    context_ = std::move(context);
    pid_ = pid;
}

std::shared_ptr<std::atomic<bool>> FakeSpeech::current_stop_flag() {
    return playing;
}

DictationHarness::DictationHarness(const std::optional<std::string>& stored) {
    const auto path = home.data_dir() / "settings_store.json";
    if (stored) {
        // The file has to be in place before the settings service is created on that path. The
        // stream is a temporary, so it is closed, and the text written out, at the end of the next
        // statement.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << *stored;
    }
    // The service gets a bare pointer to settings_events_, which is declared before settings_ and
    // therefore outlives it. Settings events go to this separate recorder and do not mix with
    // those the application emits.
    settings_ = std::make_unique<settings::SettingsService>(settings::SettingsServiceOptions{
        .store_path = [path] { return std::expected<std::filesystem::path, std::string>(path); },
        .secrets = secrets_,
        .events = &settings_events_,
    });
    mute_setting_->store(settings::field::mute_while_recording(*settings_));
    recorder = std::make_shared<FakeRecorder>(log, mute_setting_);
    dictation_sessions().clear();
    dictation_targets().clear();
    // The lambdas capture the harness itself, so they must not be called once it is gone, even if
    // a copy of the application pointer survives.
    app = std::make_shared<DictationApp>(DictationApp{
        .settings = settings_.get(),
        .events = events,
        .main_thread = main_thread,
        .windows = windows,
        .tray = tray,
        .recorder = recorder,
        .transcription = transcription,
        .front_app = front_app,
        .speech = speech,
        .request_immediate_capture =
            [this](std::string_view reason) { log->record("capture", std::string(reason)); },
        .register_cancel_shortcut = [this] { log->record("register_cancel_shortcut"); },
        .unregister_cancel_shortcut = [this] { log->record("unregister_cancel_shortcut"); },
        .start_selection_probe =
            [this](SelectionProbeRequest request) {
                // The binding id is logged first because the request is moved away below.
                log->record("selection_probe", request.binding_id);
                std::lock_guard lock(mutex_);
                probes_.push_back(std::move(request));
            },
        .run_dictation_pipeline =
            [this](PipelineRequest request) {
                log->record("pipeline", request.binding_id);
                std::lock_guard lock(mutex_);
                pipelines_.push_back(std::move(request));
            },
        .cancel_current_operation = [this] { log->record("cancel_current_operation"); },
        .run_speak_last_output = [this] { log->record("speak_last_output"); },
        .run_speak_selection = [this] { log->record("speak_selection"); },
        .run_translate_selection = [this] { log->record("translate_selection"); },
    });
}

DictationHarness::~DictationHarness() {
    // The destructor body runs while all members still exist, so the main thread is stopped before
    // anything its tasks may use is destroyed.
    main_thread->stop();
    dictation_sessions().clear();
    dictation_targets().clear();
}

settings::SettingsCopy DictationHarness::settings() {
    return settings::read_copy(*settings_);
}

// The returned function refers to this harness and may be called only while it lives. It reads the
// settings anew on every call.
std::function<settings::AppSettings()> DictationHarness::settings_reader() {
    return [this] { return settings_->get_settings(); };
}

void DictationHarness::change(const std::function<void(settings::AppSettings&)>& edit) {
    auto current = settings::read_copy(*settings_);
    edit(*current);
    settings::write_copy(*settings_, current);
    // The recorder reads this flag instead of the settings, so it has to be refreshed after each
    // write. The value comes from the service, not from the edited copy, and so follows what was
    // stored.
    mute_setting_->store(settings::field::mute_while_recording(*settings_));
}

std::vector<PipelineRequest> DictationHarness::pipelines() const {
    std::lock_guard lock(mutex_);
    return pipelines_;
}

std::vector<SelectionProbeRequest> DictationHarness::probes() const {
    std::lock_guard lock(mutex_);
    return probes_;
}

}  // namespace wim_dax::actions::dictation::test
