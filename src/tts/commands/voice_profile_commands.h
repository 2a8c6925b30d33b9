#pragma once

// Creating, listing, filling, clearing and deleting the cloned-voice profiles. They run on the
// caller's thread; a profile id is only ever one plain name inside the profile directory.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings_service.h"
#include "tts/commands/speech_core.h"
#include "tts/voice_profile_list.h"

namespace wim_dax::tts::commands {

using ProfileResult = std::expected<TtsVoiceProfileDescriptor, std::string>;

// The last component is a plain name not starting with its dot, ending in ".wav" in any case.
bool has_wav_extension(const std::filesystem::path& path);

std::expected<std::vector<TtsVoiceProfileDescriptor>, std::string> list_tts_voice_profiles();
ProfileResult create_tts_voice_profile(const std::string& label,
                                       const std::optional<std::string>& description,
                                       const std::optional<std::string>& transcript);
// The recording normalised to mono 24 kHz as `reference.wav`. Without a transcript the core's
// transcription fills one as a best effort; its failure is only logged.
ProfileResult import_tts_voice_profile_sample(SpeechCore& core, const std::string& profile_id,
                                              const std::string& source_path,
                                              const std::optional<std::string>& transcript);
// The folder and every preset naming the profile go; the settings are written only when a
// preset or the selection named it.
std::expected<void, std::string> delete_tts_voice_profile(settings::SettingsService& service,
                                                          const std::string& profile_id);
// Enabling one profile disables every other.
ProfileResult set_active_improvement_profile(const std::string& profile_id, bool enabled);
ProfileResult clear_profile_collected_data(const std::string& profile_id);
ProfileResult get_voice_profile_progress(const std::string& profile_id);

}  // namespace wim_dax::tts::commands
