#pragma once

// The one entry point of both keyboard back ends, and the transient cancel binding.

#include <optional>
#include <string>

#include "shortcut/app_handle.h"

namespace wim_dax::shortcut {

inline constexpr std::string_view kLogTarget = "wim_dax::shortcut";

// A press or release of a binding: the three dictation bindings go to the transcription
// coordinator with the current push-to-talk setting; every other binding runs its action on
// the calling thread. Nothing happens once shutdown has begun.
void handle_shortcut_event(AppHandle& app, const std::string& binding_id,
                           const std::string& shortcut, bool is_pressed);

// The `cancel` entry of the current settings, which back ends register only while recording.
std::optional<settings::ShortcutBinding> cancel_binding(AppHandle& app);

// Adds the `cancel` binding to the active back end, in the background (when a recording began).
void register_cancel_shortcut(AppHandle& app);
// Removes it from the active back end, in the background, without waiting.
void unregister_cancel_shortcut(AppHandle& app);

}  // namespace wim_dax::shortcut
