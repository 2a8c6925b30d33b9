#pragma once

// The settings of speech output, microphone processing and model storage, and the choice of
// the active creative audio model. The noise-reduction and acoustic-profile setters rebuild the
// microphone's recorder; the external-storage setters refresh the storage state.

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "audio_toolkit/recording/recording_manager.h"
#include "models/model_services.h"
#include "platform/bridge/command_dispatcher.h"
#include "platform/bridge/event_sink.h"
#include "settings/settings_service.h"

namespace wim_dax::commands::speech_settings {

struct SpeechSettingsServices {
    settings::SettingsService& settings;
    platform::EventSink& events;  // to every window
    // The shared recording manager; none until set-up has made it.
    std::function<std::shared_ptr<audio_toolkit::recording::AudioRecordingManager>()>
        recording_manager;
    // What the external storage refresh works with (settings and events included).
    models::ModelServices storage;
};

using Result = std::expected<void, std::string>;
using Services = SpeechSettingsServices;
using OptionalText = std::optional<std::string>;

// Clamped to 0.0 to 1.0 and 0.5 to 2.0.
Result change_tts_volume_setting(const Services& services, float volume);
Result change_tts_rate_setting(const Services& services, float rate);
// Blank means none; any other text is kept exactly as sent.
Result change_tts_default_voice_id_setting(const Services& services, const OptionalText& voice_id);
Result change_tts_engine_preference_setting(const Services& services,
                                            const std::string& preference);
Result change_tts_stop_on_record_setting(const Services& services, bool enabled);
// Trimmed; blank means none.
Result change_tts_model_store_path_setting(const Services& services, const OptionalText& path);
Result change_speech_runtime_path_setting(const Services& services, const OptionalText& path);
Result change_external_model_storage_enabled_setting(const Services& services, bool enabled);
Result change_external_model_storage_auto_detect_setting(const Services& services, bool enabled);
Result change_external_model_storage_path_setting(const Services& services,
                                                  const OptionalText& path);

// Refused while recording; an open microphone stream is restarted with a new recorder.
Result change_audio_enhancement_enabled_setting(const Services& services, bool enabled);
Result change_audio_enhancement_model_setting(const Services& services, const std::string& model);
// " Quiet " and the like select a profile; a failed restart puts the old profile back.
Result change_acoustic_profile_setting(const Services& services, const std::string& profile);

// Makes a runnable model the active one and answers the catalogue marking it selected.
std::expected<nlohmann::ordered_json, std::string> set_creative_audio_model_selection(
    const Services& services, const std::string& model_id);

// The commands above under their own names. `services` must outlive the dispatcher's use.
std::expected<void, std::string> register_speech_settings_commands(
    platform::CommandDispatcher& dispatcher, const Services& services);

}  // namespace wim_dax::commands::speech_settings
