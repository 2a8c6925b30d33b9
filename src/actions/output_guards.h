#pragma once

// The last checks before a dictated text is delivered: a spoken submit command at its end, the
// two guards against unusable model output, and the protected phrase-key slots.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings_enums.h"

namespace wim_dax::actions {

struct SubmitCommand {
    std::string text;
    std::optional<settings::AutoSubmitKey> key;
};

// «Thanks. Send.» gives «Thanks.» with enter; without a command the text comes back unchanged
// and without a key.
SubmitCommand detect_submit_voice_command(std::string_view text);

// Structural artefacts, an echo of the instructions, or a leading label.
bool contains_llm_artifacts(std::string_view text);

// Whether the candidate lost too much of the reference or grew into something else.
bool looks_like_suspicious_output(std::string_view candidate, std::string_view reference);

using SlotMap = std::map<std::string, std::string>;

// Every slot token occurs exactly once.
bool all_slots_intact(const SlotMap& slots, std::string_view text);
// Every slot token replaced by the value it protects.
std::string restore_slots(const SlotMap& slots, std::string_view text);

}  // namespace wim_dax::actions
