/*
 * Removes voice presets that point at a missing voice profile or a retired model, then makes the
 * selection agree with the presets that remain. The profile listing is fetched first, and the
 * removal then runs inside a single settings update, in two passes that each reconcile the
 * selection if they erased something. The reconcile step can also be called alone by code that has
 * erased presets for its own reason.
 */
#include "tts/preset_repair.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

#include "settings/field/selected_tts_model_id.h"
#include "settings/field/selected_tts_profile_id.h"
#include "settings/field/selected_tts_voice_id.h"
#include "settings/field/tts_active_preset_id.h"
#include "settings/field/tts_default_voice_id.h"
#include "settings/field/tts_voice_presets.h"
#include "settings/settings_normalization.h"

namespace wim_dax::tts {
namespace {

// Compared as whole ids and case-sensitively, so a longer id that merely starts with one of these
// is kept.
constexpr std::array<std::string_view, 6> kRetiredQwenModels = {
    "qwen3-0.6b-customvoice", "qwen3-1.7b-customvoice",     "qwen3-tts-0.6b",
    "qwen3-tts-1.7b-base",    "qwen3-tts-0.6b-customvoice", "qwen3-tts-1.7b-customvoice"};

bool retired_model(std::string_view model_id) {
    return std::ranges::find(kRetiredQwenModels, model_id) != kRetiredQwenModels.end();
}

// Presets of deleted profiles, then of retired models; true when anything was removed.
bool repair(settings::AppSettings& s, const std::set<std::string, std::less<>>& profiles) {
    // A preset without a profile id is never orphaned.
    const auto orphaned =
        std::erase_if(settings::field::tts_voice_presets(s), [&](const auto& preset) {
            return preset.voice_profile_id && !profiles.contains(*preset.voice_profile_id);
        });
    if (orphaned > 0) {
        auto& profile = settings::field::selected_tts_profile_id(s);
        if (profile && !profiles.contains(*profile)) {
            profile.reset();
        }
        reconcile_active_tts_voice_preset(s);
    }
    // Works on what the first pass left, so a preset that is both orphaned and of a retired model
    // is counted once.
    const auto retired =
        std::erase_if(settings::field::tts_voice_presets(s),
                      [](const auto& preset) { return retired_model(preset.model_id); });
    if (retired > 0) {
        auto& model = settings::field::selected_tts_model_id(s);
        // The selected model is cleared before the reconcile, so that a retired id cannot outlast
        // it when no preset is left: the empty-list branch there does not touch the model.
        if (model && retired_model(*model)) {
            model.reset();
        }
        reconcile_active_tts_voice_preset(s);
    }
    return orphaned + retired > 0;
}

}  // namespace

void reconcile_active_tts_voice_preset(settings::AppSettings& s) {
    settings::select_active_tts_voice_preset(s, settings::field::tts_active_preset_id(s));
    // Without presets there is nothing to sync from, so this returns early.
    if (settings::field::tts_voice_presets(s).empty()) {
        settings::field::tts_active_preset_id(s).reset();
        settings::field::selected_tts_profile_id(s).reset();
        settings::field::selected_tts_voice_id(s).reset();
        settings::field::tts_default_voice_id(s).reset();
        return;
    }
    settings::sync_tts_selection_with_active_preset(s);
}

std::expected<std::vector<settings::TtsVoicePreset>, std::string> repaired_tts_voice_presets(
    settings::SettingsService& service, const VoiceProfileIds& profile_ids) {
    const auto listed = profile_ids();
    if (!listed) {
        return std::unexpected(listed.error());
    }
    // A listing that succeeds but is empty gives an empty set, and each preset that names a
    // profile is then removed. A failed listing must therefore arrive as an error, not as an empty
    // list.
    const std::set<std::string, std::less<>> profiles(listed->begin(), listed->end());
    std::vector<settings::TtsVoicePreset> presets;
    // Nothing to remove is a refusal without a sentence: nothing is written or announced.
    const auto written = service.try_update_settings(
        [&](settings::AppSettings& s) -> std::expected<void, std::string> {
            const bool changed = repair(s, profiles);
            // Copied before the refusal below, so the caller gets the list also when nothing
            // changed.
            presets = settings::field::tts_voice_presets(s);
            if (!changed) {
                return std::unexpected(std::string());
            }
            return {};
        });
    (void)written;
    return presets;
}

}  // namespace wim_dax::tts
