/*
 * Edits the list of voice presets in the settings and keeps the application's voice selection in
 * step with the active one. Creating, updating and activating go through change_preset, which
 * carries the resulting preset out of the update; deleting has no preset to answer and calls
 * try_update_settings directly. Where the active preset may have changed, it is selected first and
 * the selection synchronised after, since the second step reads what the first one set.
 */
#include "tts/commands/voice_preset_commands.h"

#include <algorithm>

#include <fmt/core.h>

#include "settings/field/tts_active_preset_id.h"
#include "settings/field/tts_voice_presets.h"
#include "settings/settings_normalization.h"
#include "tts/voice_preset_input.h"

namespace wim_dax::tts::commands {
namespace {

using settings::AppSettings;
using settings::TtsVoicePreset;

std::string unknown_preset(const std::string& id) {
    return fmt::format("Unknown voice preset '{}'.", id);
}

// Returns a pointer into the settings' own list, or null for an unknown id. Adding or erasing
// presets can invalidate it, so it is used before the list changes size.
TtsVoicePreset* find_preset(AppSettings& s, const std::string& id) {
    const auto found =
        std::ranges::find(settings::field::tts_voice_presets(s), id, &TtsVoicePreset::id);
    return found == settings::field::tts_voice_presets(s).end() ? nullptr : &*found;
}

// Runs `change` under the settings' update lock and answers the preset it settled on.
template <typename Change>
PresetResult change_preset(settings::SettingsService& service, Change change) {
    // Filled from inside the update, whose callback can return only success or an error. It is
    // handed out only when the whole update succeeded.
    TtsVoicePreset answer;
    auto written =
        service.try_update_settings([&](AppSettings& s) -> std::expected<void, std::string> {
            auto preset = change(s);
            if (!preset) {
                return std::unexpected(std::move(preset.error()));
            }
            answer = std::move(*preset);
            return {};
        });
    if (!written) {
        return std::unexpected(std::move(written.error()));
    }
    return answer;
}

}  // namespace

std::expected<std::vector<TtsVoicePreset>, std::string> list_tts_voice_presets(
    settings::SettingsService& service, const VoiceProfileIds& profile_ids) {
    return repaired_tts_voice_presets(service, profile_ids);
}

PresetResult create_tts_voice_preset(settings::SettingsService& service,
                                     const settings::TtsVoicePresetInput& input, PresetUse use) {
    // Built before the update begins, so invalid input is refused without taking the lock. No id
    // is passed in, and the one the preset carries decides below between replacing and adding.
    auto preset = tts_voice_preset_from_input(input, std::nullopt);
    if (!preset) {
        return preset;
    }
    return change_preset(service, [&](AppSettings& s) -> PresetResult {
        // A preset already stored under this id is overwritten in place, so a repeated creation
        // makes no duplicate and keeps its position in the list, whichever use was asked for.
        if (auto* stored = find_preset(s, preset->id)) {
            *stored = *preset;
        } else if (use == PresetUse::only_saved) {
            // Last, so it is not the first preset that stands in for a missing active one.
            settings::field::tts_voice_presets(s).push_back(*preset);
        } else {
            settings::field::tts_voice_presets(s).insert(
                settings::field::tts_voice_presets(s).begin(), *preset);
        }
        // Leaves before the selection is touched, so the voice in use stays as it is.
        if (use == PresetUse::only_saved) {
            return *preset;
        }
        settings::select_active_tts_voice_preset(s, preset->id);
        settings::sync_tts_selection_with_active_preset(s);
        return *preset;
    });
}

PresetResult update_tts_voice_preset(settings::SettingsService& service,
                                     const std::string& preset_id,
                                     const settings::TtsVoicePresetInput& input) {
    return change_preset(service, [&](AppSettings& s) -> PresetResult {
        auto* stored = find_preset(s, preset_id);
        if (!stored) {
            return std::unexpected(unknown_preset(preset_id));
        }
        // The existing id is passed along, so the rewritten preset stays reachable under it.
        auto preset = tts_voice_preset_from_input(input, preset_id);
        if (!preset) {
            return preset;
        }
        *stored = *preset;
        // Editing some other preset must not disturb the current selection. For the active one the
        // selection holds values taken from it and has to be refreshed.
        if (settings::field::tts_active_preset_id(s) == preset_id) {
            settings::sync_tts_selection_with_active_preset(s);
        }
        return preset;
    });
}

std::expected<void, std::string> delete_tts_voice_preset(settings::SettingsService& service,
                                                         const std::string& preset_id) {
    return service.try_update_settings([&](AppSettings& s) -> std::expected<void, std::string> {
        // The number of erased entries doubles as the existence check: zero means the id was
        // unknown, and the error is returned before the selection is touched.
        if (std::erase_if(settings::field::tts_voice_presets(s),
                          [&](const TtsVoicePreset& p) { return p.id == preset_id; }) == 0) {
            return std::unexpected(unknown_preset(preset_id));
        }
        settings::select_active_tts_voice_preset(s, settings::field::tts_active_preset_id(s));
        settings::sync_tts_selection_with_active_preset(s);
        return {};
    });
}

PresetResult set_active_tts_voice_preset(settings::SettingsService& service,
                                         const std::string& preset_id) {
    return change_preset(service, [&](AppSettings& s) -> PresetResult {
        const auto* stored = find_preset(s, preset_id);
        if (!stored) {
            return std::unexpected(unknown_preset(preset_id));
        }
        // Copied before the selection calls, which receive the settings for editing, so the answer
        // does not depend on the pointer staying valid.
        auto preset = *stored;
        settings::select_active_tts_voice_preset(s, preset_id);
        settings::sync_tts_selection_with_active_preset(s);
        return preset;
    });
}

}  // namespace wim_dax::tts::commands
