/*
 * Ties shortcut binding ids to action objects and carries out the small actions that sit beside
 * dictation. A caller gets an action from find_action, which reads the table that action_map
 * builds on first use, and then calls start with the application. The actions defined here keep no
 * data of their own: what they act on comes in through DictationApp, so one shared object can
 * serve each press of its binding.
 */
#include "actions/dictation/action_map.h"

#include "actions/dictation/transcribe_action.h"
#include "platform/log/log.h"

namespace wim_dax::actions::dictation {
namespace {

constexpr std::string_view kLogTarget = "wim_dax::actions";

// Runs a text-delivery task when the application provides it.
void run_if_present(const std::function<void()>& task) {
    // Calling an empty std::function throws std::bad_function_call, so a task the application left
    // unset turns the press into a no-op.
    if (task) {
        task();
    }
}

}  // namespace

void ToggleCommandMenuAction::start(const DictationApp& app, const std::string&,
                                    const std::string&) const {
    // The window call only posts its work, so the event below can go out before the window is on
    // the screen. The result of the emit is dropped on purpose: a failed emit is neither logged
    // nor passed on.
    app.windows->show_main_window();
    (void)app.events->emit("toggle-command-menu", nullptr);
}

void stop_current_speech(const DictationApp& app) {
    if (!app.speech) {
        return;
    }
    // The flag is null while nothing plays. The local shared_ptr keeps the atomic alive for the
    // store even if the playback ends in between.
    if (const auto flag = app.speech->current_stop_flag()) {
        flag->store(true);
    }
}

void StopSpeakingAction::start(const DictationApp& app, const std::string& binding_id,
                               const std::string&) const {
    log::debug(kLogTarget, "StopSpeakingAction::start called for binding: {}", binding_id);
    stop_current_speech(app);
}

void SpeakLastOutputAction::start(const DictationApp& app, const std::string& binding_id,
                                  const std::string&) const {
    log::debug(kLogTarget, "SpeakLastOutputAction::start called for binding: {}", binding_id);
    run_if_present(app.run_speak_last_output);
}

void SpeakSelectionAction::start(const DictationApp& app, const std::string& binding_id,
                                 const std::string&) const {
    log::debug(kLogTarget, "SpeakSelectionAction::start called for binding: {}", binding_id);
    run_if_present(app.run_speak_selection);
}

void TranslateSelectionAction::start(const DictationApp& app, const std::string& binding_id,
                                     const std::string&) const {
    log::debug(kLogTarget, "TranslateSelectionAction::start called for binding: {}", binding_id);
    run_if_present(app.run_translate_selection);
}

void CancelAction::start(const DictationApp& app, const std::string&, const std::string&) const {
    run_if_present(app.cancel_current_operation);
}

void TestAction::start(const DictationApp& app, const std::string& binding_id,
                       const std::string& shortcut) const {
    log::info(kLogTarget, "Shortcut ID '{}': Started - {} (App: {})", binding_id, shortcut,
              app.package_name);
}

void TestAction::stop(const DictationApp& app, const std::string& binding_id,
                      const std::string& shortcut) const {
    log::info(kLogTarget, "Shortcut ID '{}': Stopped - {} (App: {})", binding_id, shortcut,
              app.package_name);
}

const ActionMap& action_map() {
    // The language makes this initialisation run once even when threads race to the first call.
    // The lambda fills a local map so that the static one can be const and be read without a lock.
    static const ActionMap map = [] {
        ActionMap built;
        // One class serves the three dictation entries, told apart by its constructor arguments:
        // this entry and the next share the kind and differ only in the last flag, while
        // rewrite_selection changes the kind.
        built.emplace("transcribe",
                      std::make_shared<TranscribeAction>(TranscribeAction::kDictation, false));
        built.emplace("transcribe_with_post_process",
                      std::make_shared<TranscribeAction>(TranscribeAction::kDictation, true));
        built.emplace("rewrite_selection", std::make_shared<TranscribeAction>(
                                               TranscribeAction::kSelectionRewrite, false));
        built.emplace("translate_selection", std::make_shared<TranslateSelectionAction>());
        built.emplace("speak_selection", std::make_shared<SpeakSelectionAction>());
        built.emplace("speak_last_output", std::make_shared<SpeakLastOutputAction>());
        built.emplace("stop_speaking", std::make_shared<StopSpeakingAction>());
        built.emplace("toggle_command_menu", std::make_shared<ToggleCommandMenuAction>());
        built.emplace("cancel", std::make_shared<CancelAction>());
        built.emplace("test", std::make_shared<TestAction>());
        return built;
    }();
    return map;
}

std::shared_ptr<const ShortcutAction> find_action(std::string_view binding_id) {
    const ActionMap& map = action_map();
    // The map's std::less<> comparator lets a string_view be looked up without building a
    // std::string. The match is byte for byte, so "cancel" is found and "Cancel" gives null.
    const auto found = map.find(binding_id);
    return found == map.end() ? nullptr : found->second;
}

}  // namespace wim_dax::actions::dictation
