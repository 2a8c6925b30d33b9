#pragma once

// The application as the shortcuts see it: the settings, the windows, the two keyboard back
// ends' platform services, and the state other parts of the application register while it
// starts (coordinator, recording manager, action map) or that the shortcuts create themselves.

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/bridge/event_sink.h"
#include "platform/keyboard/global_shortcut_service.h"
#include "platform/keyboard/key_input.h"
#include "settings/settings_service.h"
#include "shortcut/app_services.h"
#include "shortcut/background_tasks.h"
#include "shortcut/binding_clashes.h"
#include "shortcut/window_events.h"

namespace wim_dax::shortcut {

class TolvaKeysState;

// Shared application state looked up by type: absent until someone registers it.
template <typename T>
class Managed {
public:
    std::shared_ptr<T> get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    bool present() const { return get() != nullptr; }
    void set(std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    // Registers `value` unless something is registered already; false then.
    bool set_if_absent(std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        if (value_) {
            return false;
        }
        value_ = std::move(value);
        return true;
    }
    std::shared_ptr<T> take() {
        std::lock_guard lock(mutex_);
        return std::move(value_);
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<T> value_;
};

struct AppServices {
    settings::SettingsService& settings;
    platform::EventSink& events;  // to every window
    WindowEventSink& window_events;
    // The desktop's global-shortcut service, present from the start (the shell back end).
    platform::keyboard::GlobalShortcutService& shortcut_service;
    // Where the in-app back end reads the keyboard.
    std::shared_ptr<platform::keyboard::KeyInputBackend> key_input;
};

class AppHandle {
public:
    explicit AppHandle(AppServices services);
    // Stops the in-app back end and waits for the background tasks.
    ~AppHandle();
    AppHandle(const AppHandle&) = delete;
    AppHandle& operator=(const AppHandle&) = delete;

    settings::SettingsService& settings() { return services_.settings; }
    platform::EventSink& events() { return services_.events; }
    WindowEventSink& window_events() { return services_.window_events; }
    platform::keyboard::GlobalShortcutService& shortcut_service() {
        return services_.shortcut_service;
    }
    const std::shared_ptr<platform::keyboard::KeyInputBackend>& key_input() const {
        return services_.key_input;
    }
    BackgroundTasks& tasks() { return tasks_; }
    BindingClashes& binding_clashes() { return clashes_; }

    // Set once at the start of shutdown, never cleared.
    void begin_shutdown() { shutting_down_.store(true); }
    bool is_shutting_down() const { return shutting_down_.load(); }

    // Whether the start-up registration of shortcuts has run to its end.
    bool shortcuts_initialized() const;
    void mark_shortcuts_initialized();

    Managed<TranscriptionCoordinator> coordinator;
    Managed<AudioRecordingManager> recording_manager;
    Managed<ShortcutActions> actions;
    Managed<TolvaKeysState> tolva_keys;

private:
    AppServices services_;
    BindingClashes clashes_{services_.events};
    std::atomic<bool> shutting_down_{false};
    mutable std::mutex mutex_;
    bool shortcuts_initialized_ = false;
    // Last member: destroyed first, so no task outlives what it uses.
    BackgroundTasks tasks_;
};

}  // namespace wim_dax::shortcut
