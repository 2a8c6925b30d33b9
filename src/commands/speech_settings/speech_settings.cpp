/*
 * Validates and stores the speech, microphone and model-storage settings, and registers each
 * setter as a command. Most setters normalise their input and hand a small edit to one shared
 * helper, so a refused value never reaches the settings. The microphone setters also need the
 * recording manager: they refuse while it records, store the new value and then rebuild the
 * recorder. The external-storage switches refresh the storage state after their write. Choosing a
 * creative audio model reads the settings before and after the write, so that the reply shows the
 * new selection.
 */
#include "commands/speech_settings/speech_settings.h"

#include <exception>

#include <fmt/core.h>

#include "command_frame/settings_frame/command_table.h"
#include "command_frame/settings_frame/setting_frame.h"
#include "models/external_model_storage.h"
#include "models/external_storage_refresh.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "settings/field/acoustic_profile.h"
#include "settings/field/audio_enhancement_enabled.h"
#include "settings/field/audio_enhancement_model.h"
#include "settings/field/external_model_storage_auto_detect.h"
#include "settings/field/external_model_storage_enabled.h"
#include "settings/field/external_model_storage_path.h"
#include "settings/field/selected_creative_audio_model_id.h"
#include "settings/field/selected_tts_model_id.h"
#include "settings/field/selected_tts_provider_id.h"
#include "settings/field/selected_tts_voice_id.h"
#include "settings/field/speech_runtime_path.h"
#include "settings/field/tts_default_voice_id.h"
#include "settings/field/tts_engine_preference.h"
#include "settings/field/tts_model_store_path.h"
#include "settings/field/tts_rate.h"
#include "settings/field/tts_stop_on_record.h"
#include "settings/field/tts_volume.h"
#include "settings/settings_copy.h"
#include "settings/settings_normalization.h"
#include "story_studio/creative_audio/creative_audio_catalog.h"
#include "tts/runtime_trust.h"
#include "tts/speech_store.h"

namespace wim_dax::commands::speech_settings {

namespace declared = command_frame::declarations;

namespace {

using audio_toolkit::recording::AudioRecordingManager;
using settings::AppSettings;

// The common way to write from this file: the edit runs on the stored settings through the
// settings frame, so a setter that changes several fields does so in one update.
Result assign(const Services& services, const std::function<void(AppSettings&)>& edit) {
    return command_frame::settings_frame::update_settings(services.settings, edit);
}

// A missing getter and a getter that returns null give the same error, so callers never hold a
// null manager. The returned shared pointer also keeps the manager alive while the caller works
// with it.
std::expected<std::shared_ptr<AudioRecordingManager>, std::string> recording_manager(
    const Services& services) {
    auto manager = services.recording_manager ? services.recording_manager() : nullptr;
    if (!manager) {
        return std::unexpected(std::string("The microphone is not ready yet. Try again shortly."));
    }
    return manager;
}

// Writes the noise-reduction change and rebuilds the recorder, unless a recording runs.
Result change_noise_reduction(const Services& services,
                              const std::function<void(AppSettings&)>& edit) {
    auto manager = recording_manager(services);
    if (!manager) {
        return std::unexpected(manager.error());
    }
    // Checked before the write, so a refusal leaves both the setting and the recorder as they
    // were.
    if ((*manager)->is_recording()) {
        return std::unexpected(std::string("Stop recording before changing noise reduction."));
    }
    // The value is stored before the recorder is rebuilt, so the rebuild happens with the new
    // setting in place. If the rebuild fails, the new value stays stored and the error is
    // reported.
    assign(services, edit);
    if (auto refreshed = (*manager)->rebuild_recorder(); !refreshed) {
        return std::unexpected("Failed to refresh audio enhancement: " + refreshed.error());
    }
    return {};
}

// Unlike the noise-reduction change, this one holds the recording slot and undoes its write when
// the recorder cannot be rebuilt.
Result apply_acoustic_profile(const Services& services, AudioRecordingManager& manager,
                              settings::AcousticProfile profile) {
    // The slot is only tried for, not waited for, so a busy microphone gives an error at once. It
    // stays held until the function returns and so covers the write, the rebuild and the undo.
    auto slot = manager.try_hold_recording_slot();
    if (!slot) {
        return std::unexpected(
            std::string("The microphone is busy. Try changing the profile again."));
    }
    if (slot->recording || manager.is_recording()) {
        return std::unexpected(std::string("Stop recording before changing the acoustic profile."));
    }
    // Read while the slot is held, and kept because the undo below needs it.
    const auto previous = settings::field::acoustic_profile(services.settings);
    // Choosing the current profile succeeds without a rebuild, so an open stream is not disturbed.
    // The recording check comes first, so even an unchanged profile is refused during a recording.
    if (previous == profile) {
        return {};
    }
    assign(services, [&](AppSettings& s) { settings::field::acoustic_profile(s) = profile; });
    auto refreshed = manager.rebuild_recorder();
    if (!refreshed) {
        // The old profile goes back before the failed stream is dropped, so the settings do not
        // name a profile the recorder failed to start with. The rebuild's error is still what the
        // caller gets.
        assign(services, [&](AppSettings& s) { settings::field::acoustic_profile(s) = previous; });
        manager.discard_failed_stream();
    }
    return refreshed;
}

}  // namespace

Result change_tts_volume_setting(const Services& services, float volume) {
    return assign(services, [&](AppSettings& s) {
        settings::field::tts_volume(s) =
            command_frame::settings_frame::clamp_setting(volume, 0.0f, 1.0f);
    });
}

Result change_tts_rate_setting(const Services& services, float rate) {
    return assign(services, [&](AppSettings& s) {
        settings::field::tts_rate(s) =
            command_frame::settings_frame::clamp_setting(rate, 0.5f, 2.0f);
    });
}

// The default voice and the selected voice are written together so that they cannot drift apart
// through this setter.
Result change_tts_default_voice_id_setting(const Services& services, const OptionalText& voice_id) {
    // Trimming serves only the blank test: "  " becomes no voice, while " anna " is stored with
    // its spaces.
    const OptionalText value = voice_id && !text::trim(*voice_id).empty() ? voice_id : std::nullopt;
    return assign(services, [&](AppSettings& s) {
        settings::field::tts_default_voice_id(s) = value;
        settings::field::selected_tts_voice_id(s) = value;
        // For this provider the model id is the voice id, so the two must change together;
        // clearing the voice clears the model as well.
        if (settings::field::selected_tts_provider_id(s) == "sherpa_pack") {
            settings::field::selected_tts_model_id(s) = value;
        }
    });
}

// The provider always follows from the preference, whereas the model id is only filled in when
// there is none. A model chosen earlier therefore survives a change of engine.
Result change_tts_engine_preference_setting(const Services& services,
                                            const std::string& preference) {
    auto value = command_frame::settings_frame::strict_enum_setting<settings::TtsEnginePreference>(
        preference, fmt::format("Invalid TTS engine preference '{}'", preference));
    // An unknown name ends here with the message built above, before any field is written.
    if (!value) {
        return std::unexpected(value.error());
    }
    return assign(services, [&](AppSettings& s) {
        settings::field::tts_engine_preference(s) = *value;
        settings::field::selected_tts_provider_id(s) =
            settings::tts_provider_for_engine_preference(*value);
        // This step reads the provider assigned just above, so the order matters. With no model
        // stored, "system_builtin" gives "system-default" and "local_sidecar_api" gives
        // "local-sidecar-default". Any other provider takes the default voice id, which may itself
        // be unset and then leaves the model unset.
        if (!settings::field::selected_tts_model_id(s)) {
            settings::field::selected_tts_model_id(s) =
                settings::field::selected_tts_provider_id(s) == "system_builtin"
                    ? OptionalText("system-default")
                : settings::field::selected_tts_provider_id(s) == "local_sidecar_api"
                    ? OptionalText("local-sidecar-default")
                    : settings::field::tts_default_voice_id(s);
        }
    });
}

Result change_tts_stop_on_record_setting(const Services& services, bool enabled) {
    return assign(services,
                  [&](AppSettings& s) { settings::field::tts_stop_on_record(s) = enabled; });
}

// The folder is checked before it is stored, and the trimmed text that was checked is the text
// that is saved. A blank path skips the check and clears the setting.
Result change_tts_model_store_path_setting(const Services& services, const OptionalText& path) {
    const auto folder = text::non_empty_trimmed(path);
    if (folder) {
        if (auto trusted = tts::check_tts_model_store_folder(*folder); !trusted) {
            return trusted;
        }
    }
    return assign(services,
                  [&](AppSettings& s) { settings::field::tts_model_store_path(s) = folder; });
}

// Works like the model store path but has its own folder check, so a folder accepted for one
// setting is not thereby accepted for the other.
Result change_speech_runtime_path_setting(const Services& services, const OptionalText& path) {
    const auto folder = text::non_empty_trimmed(path);
    if (folder) {
        if (auto trusted = tts::check_speech_runtime_folder(*folder); !trusted) {
            return trusted;
        }
    }
    return assign(services,
                  [&](AppSettings& s) { settings::field::speech_runtime_path(s) = folder; });
}

Result change_external_model_storage_enabled_setting(const Services& services, bool enabled) {
    const auto stored = settings::field::external_model_storage_path(services.settings);
    // Only switching on with a path stored needs the check. Switching off always goes through, so
    // a folder that no longer passes cannot keep the storage enabled. A stored path of "  " counts
    // as none.
    if (enabled && stored && !text::trim(*stored).empty()) {
        if (auto trusted = models::check_external_model_folder(std::string(text::trim(*stored)));
            !trusted) {
            return trusted;
        }
    }
    assign(services,
           [&](AppSettings& s) { settings::field::external_model_storage_enabled(s) = enabled; });
    // Must follow the write, since the refresh is meant to pick up the new switch.
    models::refresh_external_storage_state(services.storage);
    return {};
}

// No folder is checked here, because this switch names none; the refresh after the write brings
// the storage state up to date.
Result change_external_model_storage_auto_detect_setting(const Services& services, bool enabled) {
    assign(services, [&](AppSettings& s) {
        settings::field::external_model_storage_auto_detect(s) = enabled;
    });
    models::refresh_external_storage_state(services.storage);
    return {};
}

Result change_external_model_storage_path_setting(const Services& services,
                                                  const OptionalText& path) {
    // The model services do the whole change for this setting, so neither the shared write helper
    // nor a separate refresh is used here. Only an error is passed on.
    auto stored = models::set_external_model_storage_path(services.storage, path);
    if (!stored) {
        return std::unexpected(std::move(stored.error()));
    }
    return {};
}

// Both noise-reduction setters go through the same helper, so they share its refusal during a
// recording and its rebuild after the write.
Result change_audio_enhancement_enabled_setting(const Services& services, bool enabled) {
    return change_noise_reduction(
        services, [&](AppSettings& s) { settings::field::audio_enhancement_enabled(s) = enabled; });
}

Result change_audio_enhancement_model_setting(const Services& services, const std::string& model) {
    return change_noise_reduction(
        services, [&](AppSettings& s) { settings::field::audio_enhancement_model(s) = model; });
}

Result change_acoustic_profile_setting(const Services& services, const std::string& profile) {
    // Only the normalised form is compared and reported: " LOUD " gives "Invalid acoustic profile
    // 'loud'".
    const std::string normalised = text::to_lower_ascii(text::trim(profile));
    if (normalised != "normal" && normalised != "quiet") {
        return std::unexpected(fmt::format("Invalid acoustic profile '{}'", normalised));
    }
    // Fetched after the name check, so a wrong name is reported as such even before the microphone
    // is ready.
    auto manager = recording_manager(services);
    if (!manager) {
        return std::unexpected(manager.error());
    }
    // The check above left two possible names, so whatever is not "quiet" is "normal" here.
    const auto wanted = normalised == "quiet" ? settings::AcousticProfile::Quiet
                                              : settings::AcousticProfile::Normal;
    Result applied;
    // An exception from the recorder or the settings write becomes an error reply here and does
    // not escape into the dispatcher.
    try {
        applied = apply_acoustic_profile(services, **manager, wanted);
    } catch (const std::exception& error) {
        return std::unexpected(std::string("Microphone profile worker failed: ") + error.what());
    }
    if (!applied) {
        // The prefix goes before refusals too: during a recording the reply reads "Failed to
        // refresh the microphone profile: Stop recording before changing the acoustic profile."
        return std::unexpected("Failed to refresh the microphone profile: " + applied.error());
    }
    return {};
}

// The catalogue functions used here are those of story_studio::creative_audio, not the ones with
// the same names declared in this namespace by the neighbouring catalogue.
std::expected<nlohmann::ordered_json, std::string> set_creative_audio_model_selection(
    const Services& services, const std::string& model_id) {
    using story_studio::creative_audio::build_creative_audio_model_catalog;
    using story_studio::creative_audio::find_creative_audio_model;
    // Works on a copy of the settings, so the lookup sees one consistent state. An unknown id
    // stops here with nothing written.
    auto model = find_creative_audio_model(*settings::read_copy(services.settings), model_id);
    if (!model) {
        return std::unexpected(model.error());
    }
    // A model that cannot run is refused before the write, so the previous selection stays active.
    if (!model->runnable) {
        return std::unexpected(
            fmt::format("{} is not ready yet. Download it before making it active.", model->label));
    }
    assign(services, [&](AppSettings& s) {
        settings::field::selected_creative_audio_model_id(s) = model->id;
    });
    (void)services.events.emit("creative-audio-selection-changed", model_id);
    // The settings are copied again after the write; the earlier copy would still mark the old
    // model as selected. An error here concerns only the reply, as the selection is already stored
    // and announced.
    auto catalog = build_creative_audio_model_catalog(*settings::read_copy(services.settings));
    if (!catalog) {
        return std::unexpected(catalog.error());
    }
    return story_studio::creative_audio::to_json(*catalog);
}

// Each row ties a declared command to its setter and the type of its argument. A new setter cannot
// be reached as a command until it has a row here, and the type must match the setter's second
// parameter.
std::expected<void, std::string> register_speech_settings_commands(
    platform::CommandDispatcher& dispatcher, const Services& services) {
    using command_frame::settings_frame::setting_command;
    using Text = std::string;
    const auto& s = services;
    // The result of adding the rows is returned as it is, so a failed registration reaches the
    // caller.
    return command_frame::settings_frame::add_commands(
        dispatcher,
        {
            setting_command<declared::change_tts_volume_setting, float>(s,
                                                                        change_tts_volume_setting),
            setting_command<declared::change_tts_rate_setting, float>(s, change_tts_rate_setting),
            setting_command<declared::change_tts_default_voice_id_setting, OptionalText>(
                s, change_tts_default_voice_id_setting),
            setting_command<declared::change_tts_engine_preference_setting, Text>(
                s, change_tts_engine_preference_setting),
            setting_command<declared::change_tts_stop_on_record_setting, bool>(
                s, change_tts_stop_on_record_setting),
            setting_command<declared::change_tts_model_store_path_setting, OptionalText>(
                s, change_tts_model_store_path_setting),
            setting_command<declared::change_speech_runtime_path_setting, OptionalText>(
                s, change_speech_runtime_path_setting),
            setting_command<declared::change_external_model_storage_enabled_setting, bool>(
                s, change_external_model_storage_enabled_setting),
            setting_command<declared::change_external_model_storage_auto_detect_setting, bool>(
                s, change_external_model_storage_auto_detect_setting),
            setting_command<declared::change_external_model_storage_path_setting, OptionalText>(
                s, change_external_model_storage_path_setting),
            setting_command<declared::change_audio_enhancement_enabled_setting, bool>(
                s, change_audio_enhancement_enabled_setting),
            setting_command<declared::change_audio_enhancement_model_setting, Text>(
                s, change_audio_enhancement_model_setting),
            setting_command<declared::change_acoustic_profile_setting, Text>(
                s, change_acoustic_profile_setting),
            setting_command<declared::set_creative_audio_model_selection, Text>(
                s, set_creative_audio_model_selection),
        });
}

}  // namespace wim_dax::commands::speech_settings
