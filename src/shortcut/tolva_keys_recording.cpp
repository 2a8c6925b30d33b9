#include "shortcut/tolva_keys_recording.h"

#include <thread>

#include "platform/log/log.h"
#include "settings/field/keyboard_implementation.h"
#include "shortcut/handler.h"
#include "shortcut/tolva_keys_service.h"

namespace wim_dax::shortcut {
namespace {

using namespace std::chrono_literals;
using tolva_keys::KeyboardEvent;
using tolva_keys::Modifiers;

struct Group {
    std::uint32_t left;
    std::uint32_t right;
    std::string_view name;
};

constexpr Group kGroups[] = {
    {Modifiers::CTRL_LEFT, Modifiers::CTRL_RIGHT, "ctrl"},
    {Modifiers::OPT_LEFT, Modifiers::OPT_RIGHT, "option"},
    {Modifiers::SHIFT_LEFT, Modifiers::SHIFT_RIGHT, "shift"},
    {Modifiers::CMD_LEFT, Modifiers::CMD_RIGHT, "command"},
};

std::expected<std::shared_ptr<TolvaKeysState>, std::string> active_state(AppHandle& app) {
    if (settings::field::keyboard_implementation(app.settings()) !=
        settings::KeyboardImplementation::TolvaKeys) {
        return std::unexpected(std::string("tolva-keys is not the active keyboard implementation"));
    }
    auto state = app.tolva_keys.get();
    if (!state) {
        return std::unexpected(std::string("TolvaKeysState not initialized"));
    }
    return state;
}

void recording_loop(AppHandle& app, std::shared_ptr<std::atomic<bool>> loop_active,
                    std::shared_ptr<RecordingListenerSlot> slot, std::string window) {
    while (loop_active->load()) {
        if (!app.tolva_keys.present()) {
            break;
        }
        std::optional<KeyboardEvent> event;
        {
            std::lock_guard lock(slot->mutex);
            if (slot->listener) {
                event = slot->listener->try_recv();
            }
        }
        if (!event) {
            std::this_thread::sleep_for(10ms);
            continue;
        }
        auto emitted = app.window_events().emit_to(window, "tolva-keys-event",
                                                   tolva_keys_event_payload(*event));
        if (!emitted) {
            log::error(kLogTarget, "Failed to emit key event: {}", emitted.error());
        }
    }
    log::debug(kLogTarget, "Recording loop ended");
}

// Turns the mode off whatever back end is active now.
void end_recording(TolvaKeysState& state) {
    state.recording_active = false;
    state.recording_loop_active->store(false);
    {
        std::lock_guard lock(state.recording_listener->mutex);
        state.recording_listener->listener.reset();
    }
    std::lock_guard lock(state.recording_mutex);
    state.recording_binding_id.reset();
    state.recording_window.reset();
}

}  // namespace

std::expected<void, std::string> start_tolva_keys_recording(AppHandle& app,
                                                            const std::string& window_label,
                                                            const std::string& binding_id) {
    auto state = active_state(app);
    if (!state) {
        return std::unexpected(state.error());
    }
    TolvaKeysState& recording = **state;
    if (recording.recording_active.exchange(true)) {
        return std::unexpected(std::string("Already recording"));
    }
    auto listener = tolva_keys::KeyboardListener::create(nullptr, app.key_input());
    if (!listener) {
        recording.recording_active = false;
        return std::unexpected("Failed to create keyboard listener: " + listener.error().text());
    }
    {
        std::lock_guard lock(recording.recording_listener->mutex);
        recording.recording_listener->listener = std::move(*listener);
    }
    std::lock_guard lock(recording.recording_mutex);
    recording.recording_binding_id = binding_id;
    recording.recording_window = window_label;
    if (recording.recording_thread.joinable()) {
        recording.recording_thread.join();  // the previous loop ends within one poll
    }
    // Each session has its own flag, so a loop still finishing never sees the next one's.
    recording.recording_loop_active = std::make_shared<std::atomic<bool>>(true);
    auto thread = threads::spawn(
        {}, [&app, active = recording.recording_loop_active, slot = recording.recording_listener,
             window_label] { recording_loop(app, active, slot, window_label); });
    if (thread) {
        recording.recording_thread = std::move(*thread);
    }
    log::debug(kLogTarget, "Started tolva-keys recording mode");
    return {};
}

std::expected<void, std::string> stop_tolva_keys_recording(AppHandle& app) {
    auto state = active_state(app);
    if (!state) {
        return std::unexpected(state.error());
    }
    end_recording(**state);
    log::debug(kLogTarget, "Stopped tolva-keys recording mode");
    return {};
}

void end_tolva_keys_recording_for_window(AppHandle& app, std::string_view window_label) {
    const auto state = app.tolva_keys.get();
    if (!state) {
        return;
    }
    {
        std::lock_guard lock(state->recording_mutex);
        if (state->recording_window != window_label) {
            return;
        }
    }
    end_recording(*state);
    log::debug(kLogTarget, "Stopped tolva-keys recording mode: its window went away");
}

nlohmann::ordered_json tolva_keys_event_payload(const KeyboardEvent& event) {
    using Json = nlohmann::ordered_json;
    const Modifiers held = event.modifiers;
    Json modifiers = Json::array();
    std::vector<std::string> parts;
    for (const Group& group : kGroups) {
        const bool left = held.intersects(group.left);
        const bool right = held.intersects(group.right);
        if (left && right) {
            modifiers.push_back(group.name);
            parts.emplace_back(group.name);
        } else if (left) {
            parts.push_back(std::string(group.name) + "_left");
        } else if (right) {
            parts.push_back(std::string(group.name) + "_right");
        }
    }
    if (held.intersects(Modifiers::FN)) {
        modifiers.push_back("fn");
        parts.emplace_back("fn");
    }
    if (event.key) {
        parts.emplace_back(event.key->name());
    }
    std::string hotkey;
    for (const std::string& part : parts) {
        hotkey += hotkey.empty() ? part : "+" + part;
    }
    Json payload = Json::object();
    payload["modifiers"] = std::move(modifiers);
    payload["key"] = event.key ? Json(std::string(event.key->name())) : Json(nullptr);
    payload["is_key_down"] = event.is_key_down;
    payload["hotkey_string"] = std::move(hotkey);
    return payload;
}

}  // namespace wim_dax::shortcut
