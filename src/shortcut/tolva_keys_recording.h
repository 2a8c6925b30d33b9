#pragma once

// Recording a new shortcut from the in-app back end's raw key events: while the mode is on,
// every key event of a listener that swallows nothing goes as `tolva-keys-event` to the window
// that started it. Hiding or closing that window ends the mode, since the events carry every
// key typed anywhere.

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shortcut/app_handle.h"
#include "shortcut/tolva_keys/keyboard_event.h"

namespace wim_dax::shortcut {

std::expected<void, std::string> start_tolva_keys_recording(AppHandle& app,
                                                            const std::string& window_label,
                                                            const std::string& binding_id);
std::expected<void, std::string> stop_tolva_keys_recording(AppHandle& app);

// Called by the shell when a window is hidden or closed.
void end_tolva_keys_recording_for_window(AppHandle& app, std::string_view window_label);

// {"modifiers": [...], "key": ..., "is_key_down": ..., "hotkey_string": ...}
nlohmann::ordered_json tolva_keys_event_payload(const tolva_keys::KeyboardEvent& event);

}  // namespace wim_dax::shortcut
