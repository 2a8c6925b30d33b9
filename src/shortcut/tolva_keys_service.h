#pragma once

// The in-app keyboard back end: one manager thread owns the hotkey manager, serves register and
// unregister requests one at a time, and hands every hotkey press and release to
// handle_shortcut_event. The state also carries the shortcut recording mode.

#include <atomic>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/threads/channel.h"
#include "platform/threads/thread.h"
#include "settings/settings_records.h"
#include "shortcut/app_handle.h"
#include "shortcut/tolva_keys/keyboard_listener.h"

namespace wim_dax::shortcut {

struct ManagerCommand;

// The raw key listener of the recording mode, shared with its loop thread.
struct RecordingListenerSlot {
    std::mutex mutex;
    std::optional<tolva_keys::KeyboardListener> listener;
};

class TolvaKeysState {
public:
    // Starts the manager thread and waits for its start-up report: "TolvaKeys manager thread
    // failed to initialize" when it ends without one, or the thread's own error text.
    static std::expected<std::shared_ptr<TolvaKeysState>, std::string> start(AppHandle& app);

    // Shuts the manager thread down (its hotkeys go with it) and ends the recording mode.
    ~TolvaKeysState();
    TolvaKeysState(const TolvaKeysState&) = delete;
    TolvaKeysState& operator=(const TolvaKeysState&) = delete;

    // Register the binding's `current_binding` under its id, or remove the id's hotkey; each
    // waits for the manager thread's answer.
    std::expected<void, std::string> register_shortcut(const settings::ShortcutBinding& binding);
    std::expected<void, std::string> unregister_shortcut(const std::string& binding_id);

    // The recording mode's fields.
    std::shared_ptr<std::atomic<bool>> recording_loop_active =
        std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> recording_active{false};
    std::shared_ptr<RecordingListenerSlot> recording_listener =
        std::make_shared<RecordingListenerSlot>();
    std::mutex recording_mutex;  // guards the three members below
    std::optional<std::string> recording_binding_id;
    std::optional<std::string> recording_window;
    threads::Thread recording_thread;

private:
    TolvaKeysState() = default;
    std::expected<void, std::string> request(ManagerCommand command, std::string_view what);

    std::mutex command_mutex_;
    threads::Sender<ManagerCommand> command_sender_;
    std::mutex thread_mutex_;
    threads::Thread manager_thread_;
};

// This back end's cancel-binding jobs: nothing happens without a `cancel` binding or without
// a started back end.
void register_tolva_keys_cancel_shortcut(AppHandle& app);
void unregister_tolva_keys_cancel_shortcut(AppHandle& app);

}  // namespace wim_dax::shortcut
