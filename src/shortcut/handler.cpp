#include "shortcut/handler.h"

#include "platform/log/log.h"
#include "settings/field/bindings.h"
#include "settings/field/keyboard_implementation.h"
#include "settings/field/push_to_talk.h"
#include "shortcut/shell_backend.h"
#include "shortcut/tolva_keys_service.h"

namespace wim_dax::shortcut {
namespace {

bool is_dictation_binding(const std::string& id) {
    return id == "transcribe" || id == "transcribe_with_post_process" || id == "rewrite_selection";
}

bool tolva_keys_active(AppHandle& app) {
    return settings::field::keyboard_implementation(app.settings()) ==
           settings::KeyboardImplementation::TolvaKeys;
}

// The cancel action runs on a press during a recording only.
bool cancel_applies(AppHandle& app, bool is_pressed) {
    const auto recorder = app.recording_manager.get();
    if (!recorder) {
        log::warn(kLogTarget, "AudioRecordingManager is not initialized");
        return false;
    }
    return is_pressed && recorder->is_recording();
}

}  // namespace

void handle_shortcut_event(AppHandle& app, const std::string& binding_id,
                           const std::string& shortcut, bool is_pressed) {
    if (app.is_shutting_down()) {
        return;
    }
    const bool push_to_talk = settings::field::push_to_talk(app.settings());
    if (is_dictation_binding(binding_id)) {
        const auto coordinator = app.coordinator.get();
        if (!coordinator) {
            log::warn(kLogTarget, "TranscriptionCoordinator is not initialized");
            return;
        }
        coordinator->send_input(binding_id, shortcut, is_pressed, push_to_talk);
        return;
    }
    const auto actions = app.actions.get();
    if (!actions || !actions->contains(binding_id)) {
        log::warn(kLogTarget,
                  "No action defined in ACTION_MAP for shortcut ID '{}'. Shortcut: '{}', "
                  "Pressed: {}",
                  binding_id, shortcut, is_pressed);
        return;
    }
    if (binding_id == "cancel" && !cancel_applies(app, is_pressed)) {
        return;
    }
    actions->run(binding_id, shortcut, is_pressed);
}

std::optional<settings::ShortcutBinding> cancel_binding(AppHandle& app) {
    const auto bindings = settings::field::bindings(app.settings());
    const auto found = bindings.find("cancel");
    if (found == bindings.end()) {
        return std::nullopt;
    }
    return found->second;
}

void register_cancel_shortcut(AppHandle& app) {
    if (tolva_keys_active(app)) {
        app.tasks().spawn([&app] { register_tolva_keys_cancel_shortcut(app); });
    } else {
        app.tasks().spawn([&app] { register_shell_cancel_shortcut(app); });
    }
}

void unregister_cancel_shortcut(AppHandle& app) {
    if (tolva_keys_active(app)) {
        app.tasks().spawn([&app] { unregister_tolva_keys_cancel_shortcut(app); });
    } else {
        app.tasks().spawn([&app] { unregister_shell_cancel_shortcut(app); });
    }
}

}  // namespace wim_dax::shortcut
