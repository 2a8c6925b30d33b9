#pragma once

// The parts of the application that dictation start and stop reach: the main thread, the
// windows and the recording overlay, the tray, the recorder, the transcription manager, the
// front application and speech output. Each is a small interface; the application fills them
// with its real parts and tests with recording ones.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "audio_toolkit/recording/recording_manager.h"
#include "models/model_info.h"
#include "settings/settings_enums.h"
#include "text_rules/post_process_result.h"

namespace wim_dax::actions::dictation {

using text_rules::ActiveAppContext;

inline constexpr std::string_view kOverlayLabel = "recording_overlay";

class MainThread {
public:
    virtual ~MainThread() = default;
    // Queues `task` for the main thread; fails when the main thread takes no more tasks.
    virtual std::expected<void, std::string> post(std::function<void()> task) = 0;
};

// The application's web view windows and the recording overlay panel.
class DictationWindows {
public:
    virtual ~DictationWindows() = default;
    virtual std::vector<std::string> webview_labels() const = 0;
    virtual std::expected<bool, std::string> is_focused(std::string_view label) = 0;
    virtual bool window_exists(std::string_view label) const = 0;
    // Shows and focuses the main window; posts the work and returns at once.
    virtual void show_main_window() = 0;
    // Main thread only: makes sure the overlay exists; whether it is available.
    virtual bool create_recording_overlay() = 0;
    // Main thread only: places the overlay at the top or bottom of the screen under the mouse.
    virtual void show_recording_overlay(settings::OverlayPosition position) = 0;
    virtual std::expected<void, std::string> emit_to(std::string_view label, std::string_view event,
                                                     const nlohmann::json& payload) = 0;
    // Main thread only.
    virtual std::expected<void, std::string> hide(std::string_view label) = 0;
    // Main thread only: one line on the overlay, which goes again by itself.
    virtual void show_notice(const std::string& text) = 0;
    // Any thread: whether the window is on the screen with what it was last shown for drawn by
    // its page (a page still loading or drawing is not).
    virtual bool page_shown(std::string_view label) const = 0;
};

enum class TrayState { Idle, Recording, Transcribing };

class Tray {
public:
    virtual ~Tray() = default;
    virtual void update_tray_icon(TrayState state) = 0;
};

// What dictation uses of the recording manager.
class DictationRecorder {
public:
    virtual ~DictationRecorder() = default;
    virtual std::expected<void, std::string> try_start_recording(const std::string& binding_id) = 0;
    virtual bool is_recording() const = 0;
    // The start sound of the theme, when feedback sounds are on; blocks while it plays.
    virtual void play_recording_feedback_sound() = 0;
    virtual void apply_mute_while_recording() = 0;
    virtual void set_mute_override(std::optional<bool> mute) = 0;
    // Clears the mute override, restores ducking and the output mute.
    virtual void release_recording_state() = 0;
    // The stop sound of `theme` on a thread of its own, when the file is found.
    virtual void spawn_stop_sound(settings::SoundTheme theme) = 0;
    // None when no recording of that binding runs; otherwise 16 kHz mono samples, a short
    // one padded, and their file.
    virtual std::optional<audio_toolkit::recording::StoppedRecording> stop_recording(
        const std::string& binding_id) = 0;
};

// The partial transcription parameters of one model family.
struct PartialParams {
    std::size_t window = 0;
    double interval_seconds = 0;
    std::size_t min_samples = 0;
    std::size_t min_new_samples = 0;
    bool operator==(const PartialParams&) const = default;
};

struct LiveSessionStart {
    std::string binding_id;
    std::string model_id;
    std::uint64_t session_number = 0;
    std::shared_ptr<std::atomic<bool>> stop;
    PartialParams params;  // unused by a realtime session
    // The dictation's recognition hints as they stand, for a session that prompts with them;
    // none: no hints.
    std::function<std::optional<std::vector<std::string>>()> hints;
};

// What dictation uses of the transcription manager and the model catalogue.
class DictationTranscription {
public:
    virtual ~DictationTranscription() = default;
    // Loads in the background and returns at once.
    virtual void initiate_model_load(const std::string& model_id) = 0;
    virtual void stop_partial_session() = 0;
    // The processing-run counter after an increment: this stop's run id.
    virtual std::uint64_t next_processing_run() = 0;
    // The live-session counter after an increment.
    virtual std::uint64_t next_partial_generation() = 0;
    // None for a model the catalogue does not know.
    virtual std::optional<models::EngineType> engine_type(const std::string& model_id) = 0;
    virtual void start_partial_session(LiveSessionStart start) = 0;
    // A session that follows the recording as it is made: the realtime model's, the offline
    // recogniser's or a Whisper row's. False when the model has no runnable source (neither
    // local files nor a repository), the recogniser cannot run, or the Whisper row's dictation
    // needs the whole recording.
    virtual bool start_realtime_session(LiveSessionStart start) = 0;
};

class FrontApplication {
public:
    virtual ~FrontApplication() = default;
    virtual std::expected<ActiveAppContext, std::string> frontmost_app_context() = 0;
    virtual std::optional<pid_t> frontmost_app_pid() = 0;
};

// The stop flag of the speech playback in progress; none while nothing plays.
class SpeechPlayback {
public:
    virtual ~SpeechPlayback() = default;
    virtual std::shared_ptr<std::atomic<bool>> current_stop_flag() = 0;
};

}  // namespace wim_dax::actions::dictation
