#pragma once

// ACTION_MAP: the action behind each shortcut binding id, and the small actions beside the
// dictation one.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "actions/dictation/dictation_app.h"

namespace wim_dax::actions::dictation {

class ShortcutAction {
public:
    virtual ~ShortcutAction() = default;
    virtual void start(const DictationApp& app, const std::string& binding_id,
                       const std::string& shortcut) const = 0;
    virtual void stop(const DictationApp& app, const std::string& binding_id,
                      const std::string& shortcut) const = 0;
};

// Actions that do their work on a press only.
class PressAction : public ShortcutAction {
public:
    void stop(const DictationApp&, const std::string&, const std::string&) const override {}
};

class ToggleCommandMenuAction final : public PressAction {
public:
    void start(const DictationApp& app, const std::string& binding_id,
               const std::string& shortcut) const override;
};

class StopSpeakingAction final : public PressAction {
public:
    void start(const DictationApp& app, const std::string& binding_id,
               const std::string& shortcut) const override;
};

class SpeakLastOutputAction final : public PressAction {
public:
    void start(const DictationApp& app, const std::string& binding_id,
               const std::string& shortcut) const override;
};

class SpeakSelectionAction final : public PressAction {
public:
    void start(const DictationApp& app, const std::string& binding_id,
               const std::string& shortcut) const override;
};

class TranslateSelectionAction final : public PressAction {
public:
    void start(const DictationApp& app, const std::string& binding_id,
               const std::string& shortcut) const override;
};

class CancelAction final : public PressAction {
public:
    void start(const DictationApp& app, const std::string& binding_id,
               const std::string& shortcut) const override;
};

// A diagnostic entry: logs each press and release.
class TestAction final : public ShortcutAction {
public:
    void start(const DictationApp& app, const std::string& binding_id,
               const std::string& shortcut) const override;
    void stop(const DictationApp& app, const std::string& binding_id,
              const std::string& shortcut) const override;
};

using ActionMap = std::map<std::string, std::shared_ptr<const ShortcutAction>, std::less<>>;

// Built once, on the first call from any thread, and never changed.
const ActionMap& action_map();

// Exact, case-sensitive lookup; none for an id that is not one of the ten.
std::shared_ptr<const ShortcutAction> find_action(std::string_view binding_id);

// Sets the stop flag of the playback in progress, if any; waits for nothing.
void stop_current_speech(const DictationApp& app);

}  // namespace wim_dax::actions::dictation
