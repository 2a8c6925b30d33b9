/*
 * Answers voice list requests and prepares the speech runtime by handing a lambda to a command
 * runner under a fixed name and returning what it answers. The listing jobs first take a copy of
 * the settings and check the runtime for the provider concerned, and only then ask the core for
 * voices. A failed check is returned as the error in place of a list.
 */
#include "tts/commands/voice_list_commands.h"

#include <utility>

#include "settings/field/selected_tts_model_id.h"
#include "settings/field/selected_tts_profile_id.h"
#include "settings/field/selected_tts_provider_id.h"
#include "settings/field/selected_tts_voice_id.h"
#include "settings/field/tts_active_preset_id.h"
#include "settings/settings_normalization.h"
#include "tts/speech/speech_queue.h"

namespace wim_dax::tts::commands {
namespace {

// The runner blocks until the job has answered, so the job may borrow the core.
VoiceList listed_in_force(SpeechCore& core, bool forget_system_voices) {
    const auto settings = settings_copy(core);
    // The check uses the provider that the settings lead to, while get_tts_voices_for_selection
    // checks the one it was asked about.
    if (auto ready = core.check_runtime(*settings, effective_tts_provider_id(*settings)); !ready) {
        return std::unexpected(std::move(ready.error()));
    }
    if (forget_system_voices) {
        // Must come before the listing below, which could otherwise answer from the kept voices.
        core.forget_system_voices();
    }
    return core.available_voices();
}

}  // namespace

VoiceList get_available_tts_voices(SpeechCore& core) {
    return run_tts_command<std::vector<VoiceInfo>>(
        "tts-command-list-voices", [&core] { return listed_in_force(core, false); });
}

VoiceList refresh_tts_voices(SpeechCore& core) {
    return run_tts_command<std::vector<VoiceInfo>>("tts-command-refresh-voices",
                                                   [&core] { return listed_in_force(core, true); });
}

VoiceList get_tts_voices_for_selection(SpeechCore& core, std::string provider_id,
                                       std::optional<std::string> model_id) {
    // Capturing by reference is sound because the arguments are this function's own parameters and
    // the runner blocks until the job is done.
    return run_tts_command<std::vector<VoiceInfo>>(
        "tts-command-selection-voices", [&]() -> VoiceList {
            auto copy = settings_copy(core);
            auto& selection = *copy;
            if (auto ready = core.check_runtime(selection, provider_id); !ready) {
                return std::unexpected(std::move(ready.error()));
            }
            settings::field::selected_tts_provider_id(selection) = provider_id;
            // A missing model clears the stored one, so the saved model is not paired with another
            // provider.
            settings::field::selected_tts_model_id(selection) = model_id;
            // The saved voice, profile and active preset belong to the current selection. Clearing
            // them leaves the provider and model as the selection that voices_for sees, and the
            // stored settings stay as they were because only the copy changes.
            settings::field::selected_tts_voice_id(selection).reset();
            settings::field::selected_tts_profile_id(selection).reset();
            settings::field::tts_active_preset_id(selection).reset();
            return core.voices_for(selection);
        });
}

std::expected<void, std::string> prepare_sidecar_engine(SpeechCore& core, std::string provider_id) {
    // Names a provider but no model, hence the nullopt.
    return run_speech_command("tts-command-prepare-sidecar",
                              [&] { return core.prepare_runtime(provider_id, std::nullopt); });
}

}  // namespace wim_dax::tts::commands
