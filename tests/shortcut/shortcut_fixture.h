#pragma once

// An application handle for the shortcut tests: real settings in a temporary home, recorded
// events, the headless global-shortcut service, a synthetic desktop for the in-app back end,
// and recording stand-ins for the coordinator, the recording manager and the actions.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/keyboard/headless_shortcut_service.h"
#include "platform/keyboard/synthetic_key_backend.h"
#include "platform/secrets/memory_secret_store.h"
#include "settings/settings_copy.h"
#include "settings/settings_service.h"
#include "shortcut/app_handle.h"
#include "support/event_recorder.h"
#include "support/temp_home.h"

namespace wim_dax::shortcut::test {

// One call of a coordinator or an action, as the tests compare them.
struct Call {
    std::string what;  // "input", "start" or "stop"
    std::string binding_id;
    std::string shortcut;
    bool is_pressed = false;
    bool push_to_talk = false;

    bool operator==(const Call&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Call& call);

// Every call of the coordinator and the actions in arrival order, from any thread.
class CallLog {
public:
    void add(Call call);
    std::vector<Call> calls() const;
    // Waits until `count` calls have arrived.
    bool wait_for(std::size_t count, std::chrono::milliseconds timeout) const;
    void clear();

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<Call> calls_;
};

class RecordingCoordinator final : public TranscriptionCoordinator {
public:
    explicit RecordingCoordinator(CallLog& log) : log_(log) {}
    void send_input(const std::string& binding_id, const std::string& shortcut, bool is_pressed,
                    bool push_to_talk) override {
        log_.add({"input", binding_id, shortcut, is_pressed, push_to_talk});
    }

private:
    CallLog& log_;
};

class FakeRecorder final : public AudioRecordingManager {
public:
    bool is_recording() const override { return recording.load(); }
    std::atomic<bool> recording{false};
};

// An action map of the given ids whose every action records its start and stop.
class RecordingActions final : public ShortcutActions {
public:
    RecordingActions(CallLog& log, std::set<std::string, std::less<>> ids)
        : log_(log), ids_(std::move(ids)) {}
    bool contains(std::string_view id) const override { return ids_.contains(id); }
    void run(const std::string& id, const std::string& shortcut, bool is_pressed) override {
        log_.add({is_pressed ? "start" : "stop", id, shortcut, is_pressed});
    }

private:
    CallLog& log_;
    std::set<std::string, std::less<>> ids_;
};

struct WindowEvent {
    std::string window;
    std::string name;
    nlohmann::ordered_json payload;
};

class WindowEventRecorder final : public WindowEventSink {
public:
    std::expected<void, std::string> emit_to(std::string_view window, std::string_view event,
                                             const nlohmann::ordered_json& payload) override;
    std::vector<WindowEvent> events() const;
    bool wait_for(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<WindowEvent> events_;
};

// The default record with refinement on, under which every default binding is registered.
settings::SettingsCopy refining_settings();

struct ShortcutAppOptions {
    settings::SettingsCopy settings = refining_settings();
    bool key_input_possible = true;
    // Grabs another client of the synthetic desktop holds.
    std::set<platform::keyboard::KeyGrab> taken_grabs;
    // Replaces the synthetic desktop as the in-app back end's key source.
    std::shared_ptr<platform::keyboard::KeyInputBackend> key_input;
    std::optional<std::string> shell_refusal;
    // Replaces the headless service as the shell back end's global-shortcut service.
    platform::keyboard::GlobalShortcutService* shell_service = nullptr;
};

class ShortcutApp {
public:
    explicit ShortcutApp(ShortcutAppOptions options = {});
    ~ShortcutApp();

    AppHandle& app() { return *app_; }
    settings::SettingsService& settings() { return *settings_; }
    wim_dax::test::EventRecorder& events() { return events_; }
    WindowEventRecorder& window_events() { return window_events_; }
    platform::keyboard::HeadlessShortcutService& shell() { return shell_; }
    platform::keyboard::SyntheticKeyBackend& desktop() { return *desktop_; }
    CallLog& calls() { return calls_; }
    FakeRecorder& recorder() { return *recorder_; }

    // Registers the coordinator, the recorder and an action map of recording actions for the
    // default binding ids.
    void register_application_state();

    // Changes a field of the stored settings without announcing anything.
    void change_settings(const std::function<void(settings::AppSettings&)>& change);

    // The settings file's stored record (after pending writes reached it).
    std::string stored_settings_text();

    // Whether the headless shell service holds the combination of `text`.
    bool shell_holds(std::string_view text) const;

private:
    wim_dax::test::TempHome home_;
    std::shared_ptr<secrets::MemorySecretStore> keyring_ =
        std::make_shared<secrets::MemorySecretStore>();
    wim_dax::test::EventRecorder events_;
    WindowEventRecorder window_events_;
    std::unique_ptr<settings::SettingsService> settings_;
    platform::keyboard::HeadlessShortcutService shell_;
    std::shared_ptr<platform::keyboard::SyntheticKeyBackend> desktop_;
    CallLog calls_;
    std::shared_ptr<FakeRecorder> recorder_ = std::make_shared<FakeRecorder>();
    std::unique_ptr<AppHandle> app_;
};

}  // namespace wim_dax::shortcut::test
