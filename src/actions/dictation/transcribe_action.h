#pragma once

// The action behind the three dictation bindings: `start` opens the recording with its sound,
// mute, overlay and tray, notes the target application and its write rule and starts live
// recognition; `stop` undoes the recording-time state and hands the dictation to the pipeline.

#include <cstdint>
#include <string>
#include <string_view>

#include "actions/dictation/action_map.h"
#include "settings/settings_types.h"
#include "text_rules/write_rule_resolution.h"

namespace wim_dax::actions::dictation {

class TranscribeAction final : public ShortcutAction {
public:
    static constexpr std::uint8_t kSelectionRewrite = 1;
    static constexpr std::uint8_t kDictation = 2;

    TranscribeAction(std::uint8_t kind, bool post_process)
        : kind_(kind), post_process_(post_process) {}

    void start(const DictationApp& app, const std::string& binding_id,
               const std::string& shortcut) const override;
    void stop(const DictationApp& app, const std::string& binding_id,
              const std::string& shortcut) const override;

    std::uint8_t kind() const { return kind_; }
    bool post_process() const { return post_process_; }

private:
    bool is_selection_rewrite() const { return kind_ == kSelectionRewrite; }
    std::string_view label() const;
    // The mode `stop` uses when `start` left no session.
    DictationMode fallback_mode() const;

    std::uint8_t kind_;
    bool post_process_;
};

// The write rule for the target and address when write rules are on, else none.
std::optional<text_rules::ResolvedWriteRule> resolve_dictation_write_rule(
    const settings::AppSettings& snapshot, const std::optional<ActiveAppContext>& target,
    const std::optional<std::string>& url);

// Whether an adaptive dictation may turn into a selection rewrite: the chosen refinement
// provider exists and is local, or cloud rewrites are allowed.
bool selection_probe_allowed(const settings::AppSettings& settings);

// The live parameters for a model id, by the first family its lower-cased id names.
PartialParams partial_params_for_model(std::string_view model_id);

}  // namespace wim_dax::actions::dictation
