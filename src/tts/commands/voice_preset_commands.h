#pragma once

// Listing, creating, updating, deleting and activating the saved voice presets. Every change
// reads, edits and writes the settings under their one update lock.

#include <expected>
#include <string>
#include <vector>

#include "settings/settings_service.h"
#include "settings/voice_presets.h"
#include "tts/preset_repair.h"

namespace wim_dax::tts::commands {

using PresetResult = std::expected<settings::TtsVoicePreset, std::string>;

std::expected<std::vector<settings::TtsVoicePreset>, std::string> list_tts_voice_presets(
    settings::SettingsService& service, const VoiceProfileIds& profile_ids);
// Whether a new preset becomes the one the whole application speaks with.
enum class PresetUse { active, only_saved };

// An active new preset goes first and the selection follows it; one only saved (a story's cast
// voice) goes last and changes nothing else.
PresetResult create_tts_voice_preset(settings::SettingsService& service,
                                     const settings::TtsVoicePresetInput& input,
                                     PresetUse use = PresetUse::active);
// The id is checked before the input; the selection follows only when the preset is active.
PresetResult update_tts_voice_preset(settings::SettingsService& service,
                                     const std::string& preset_id,
                                     const settings::TtsVoicePresetInput& input);
std::expected<void, std::string> delete_tts_voice_preset(settings::SettingsService& service,
                                                         const std::string& preset_id);
PresetResult set_active_tts_voice_preset(settings::SettingsService& service,
                                         const std::string& preset_id);

}  // namespace wim_dax::tts::commands
