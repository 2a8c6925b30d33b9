#include "tts/preset_cleanup.h"

#include <algorithm>

#include "platform/log/log.h"
#include "settings/app_settings.h"
#include "settings/settings_normalization.h"
#include "tts/preset_repair.h"

namespace wim_dax::tts {
namespace {

bool has_active_preset(const settings::AppSettings& s) {
    return s.tts_active_preset_id &&
           std::ranges::any_of(s.tts_voice_presets, [&](const settings::TtsVoicePreset& preset) {
               return preset.id == *s.tts_active_preset_id;
           });
}

void fall_back_to_system_voice(settings::AppSettings& s) {
    s.selected_tts_provider_id = "system_builtin";
    s.selected_tts_model_id = "system-default";
    s.selected_tts_voice_id.reset();
    s.selected_tts_profile_id.reset();
    s.tts_default_voice_id.reset();
    s.tts_engine_preference = settings::TtsEnginePreference::System;
}

}  // namespace

void remove_presets_for_deleted_model(settings::SettingsService& service,
                                      std::string_view model_id) {
    std::size_t removed = 0;
    // Nothing to change is a refusal without a sentence: nothing is written or announced.
    (void)service.try_update_settings(
        [&](settings::AppSettings& s) -> std::expected<void, std::string> {
            const bool selected_deleted = s.selected_tts_model_id == model_id;
            removed = std::erase_if(s.tts_voice_presets, [&](const auto& preset) {
                return preset.model_id == model_id;
            });
            if (removed == 0 && !selected_deleted) {
                return std::unexpected(std::string());
            }
            if (selected_deleted) {
                s.selected_tts_model_id.reset();
            }
            reconcile_active_tts_voice_preset(s);
            if (selected_deleted && !s.selected_tts_model_id && !has_active_preset(s)) {
                fall_back_to_system_voice(s);
            }
            return {};
        });
    if (removed > 0) {
        log::info("tts", "Removed {} saved TTS voice preset(s) that referenced deleted model '{}'",
                  removed, model_id);
    }
}

}  // namespace wim_dax::tts
