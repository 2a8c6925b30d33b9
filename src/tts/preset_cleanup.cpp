/*
 * Takes a deleted speech model out of the settings in one update: presets that name it are erased,
 * the selected model is cleared if it was that one, and the active preset is chosen again. The
 * system voice is set only when the deleted model was selected and neither a model nor an active
 * preset is left. The edits are made on the settings object handed to the update callback; the
 * count of erased presets is carried out of it for the log line.
 */
#include "tts/preset_cleanup.h"

#include <algorithm>

#include "platform/log/log.h"
#include "settings/field/selected_tts_model_id.h"
#include "settings/field/selected_tts_profile_id.h"
#include "settings/field/selected_tts_provider_id.h"
#include "settings/field/selected_tts_voice_id.h"
#include "settings/field/tts_active_preset_id.h"
#include "settings/field/tts_default_voice_id.h"
#include "settings/field/tts_engine_preference.h"
#include "settings/field/tts_voice_presets.h"
#include "settings/settings_normalization.h"
#include "tts/preset_repair.h"

namespace wim_dax::tts {
namespace {

// An active id counts only while a stored preset carries it, so an id left behind by an erased
// preset gives false.
bool has_active_preset(const settings::AppSettings& s) {
    const auto& active = settings::field::tts_active_preset_id(s);
    return active && std::ranges::any_of(settings::field::tts_voice_presets(s),
                                         [&](const settings::TtsVoicePreset& preset) {
                                             return preset.id == *active;
                                         });
}

void fall_back_to_system_voice(settings::AppSettings& s) {
    settings::field::selected_tts_provider_id(s) = "system_builtin";
    settings::field::selected_tts_model_id(s) = "system-default";
    settings::field::selected_tts_voice_id(s).reset();
    settings::field::selected_tts_profile_id(s).reset();
    settings::field::tts_default_voice_id(s).reset();
    settings::field::tts_engine_preference(s) = settings::TtsEnginePreference::System;
}

}  // namespace

void remove_presets_for_deleted_model(settings::SettingsService& service,
                                      std::string_view model_id) {
    std::size_t removed = 0;
    // Nothing to change is a refusal without a sentence: nothing is written or announced.
    (void)service.try_update_settings(
        [&](settings::AppSettings& s) -> std::expected<void, std::string> {
            // Read before anything is erased or reset, because both later tests need what was
            // selected when the update began.
            const bool selected_deleted = settings::field::selected_tts_model_id(s) == model_id;
            removed = std::erase_if(settings::field::tts_voice_presets(s), [&](const auto& preset) {
                return preset.model_id == model_id;
            });
            if (removed == 0 && !selected_deleted) {
                return std::unexpected(std::string());
            }
            if (selected_deleted) {
                settings::field::selected_tts_model_id(s).reset();
            }
            // Has to follow the erase, since it picks the active preset from those still in the
            // list.
            reconcile_active_tts_voice_preset(s);
            // With presets A (deleted model) and B, B stays and becomes active, so the fallback is
            // skipped. With A alone the list ends up empty and its active id cleared, so the
            // fallback runs.
            if (selected_deleted && !settings::field::selected_tts_model_id(s) &&
                !has_active_preset(s)) {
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
