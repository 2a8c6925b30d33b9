#pragma once

// The repairs and migrations a stored settings record goes through before it is used. Each
// step changes the record in place and says whether it changed anything.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/secrets/secret_store.h"
#include "settings/settings_types.h"

namespace wim_dax::settings {

bool normalize_translation_settings(AppSettings& settings);
bool migrate_post_process_providers(AppSettings& settings);
bool sync_llm_selection(AppSettings& settings);
bool ensure_default_tts_presets(AppSettings& settings);
// Moves bindings still on an earlier factory combination to today's: the user never chose
// those, and the desktop holds them. A combination the user set stays; only its factory text
// changes, so that a reset gives today's.
bool migrate_earlier_default_bindings(AppSettings& settings);

// Moves plaintext provider keys into the secret store and empties the plaintext map. Keys the
// store could not take are handed back in `unmigrated`, so that they stay where they were
// stored until a later load moves them.
bool migrate_legacy_api_keys(AppSettings& settings, secrets::SecretStore& store,
                             std::map<std::string, std::string>& unmigrated);

// With local privacy on, keeps refinement and translation on local providers.
bool enforce_local_privacy_providers(AppSettings& settings);

// Whether a provider's base URL is on this machine: http or https without user name or
// password to localhost, 127.x.y.z or ::1. The one locality test of the program.
bool is_loopback_base_url(std::string_view url);
// "wim_dax_local", "apple_intelligence", or a provider whose base URL is on this machine.
bool is_local_provider(const PostProcessProvider& provider);
bool is_local_post_process_provider(const AppSettings& settings);
bool is_local_translation_provider(const AppSettings& settings);

std::string tts_provider_for_engine_preference(TtsEnginePreference preference);
std::optional<std::string> default_tts_model_for_provider(std::string_view provider_id);

// The saved preset with this id, and the active one; none when there is no such preset.
const TtsVoicePreset* find_tts_voice_preset(const AppSettings& settings, std::string_view id);
const TtsVoicePreset* active_tts_voice_preset(const AppSettings& settings);
// The provider and model speech uses: the active preset's, else the selection's, else the
// defaults of the engine preference.
std::string effective_tts_provider_id(const AppSettings& settings);
std::optional<std::string> effective_tts_model_id(const AppSettings& settings);

TtsVoicePreset tts_preset_from_selection(const AppSettings& settings,
                                         std::optional<std::string> id = std::nullopt);
std::string tts_preset_label(std::string_view provider_id, std::string_view model_id,
                             const std::optional<std::string>& voice_id,
                             const std::optional<std::string>& voice_profile_id,
                             const std::optional<std::string>& voice_label_snapshot);
bool select_active_tts_voice_preset(AppSettings& settings,
                                    const std::optional<std::string>& wanted_id);
bool sync_tts_selection_with_active_preset(AppSettings& settings);

// Makes `post_process_api_key_status` hold one entry per provider, keeping known values.
void reconcile_api_key_status(AppSettings& settings);

}  // namespace wim_dax::settings
