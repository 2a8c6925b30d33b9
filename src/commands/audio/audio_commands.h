#pragma once

// The audio device commands of the user interface: microphone mode, level preview, device
// lists and choices, test sounds and the recording flag. Each takes the arguments of its
// invocation and answers with its value or its error text; records convert to the JSON the
// pages receive. Device choices are stored by name, and "default" stands for no choice.

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "audio_toolkit/recording/feedback_sounds.h"
#include "audio_toolkit/recording/recording_manager.h"

namespace wim_dax::commands::audio {

struct AudioCommandContext {
    std::shared_ptr<audio_toolkit::recording::AudioRecordingManager> manager;
};

struct AudioDevice {
    std::string index;  // "default" for the first entry, else the position among its kind
    std::string name;   // "Default" for the first entry
    bool is_default = false;
    bool operator==(const AudioDevice&) const = default;
};

enum class PermissionAccess { Allowed, Denied, Unknown };

struct WindowsMicrophonePermissionStatus {
    bool supported = false;
    PermissionAccess overall_access = PermissionAccess::Unknown;
    PermissionAccess device_access = PermissionAccess::Unknown;
    PermissionAccess app_access = PermissionAccess::Unknown;
    PermissionAccess desktop_app_access = PermissionAccess::Unknown;
};

using audio_toolkit::recording::CustomSounds;

nlohmann::ordered_json to_json(const AudioDevice& device);
nlohmann::ordered_json to_json(const std::vector<AudioDevice>& devices);
nlohmann::ordered_json to_json(PermissionAccess access);
nlohmann::ordered_json to_json(const WindowsMicrophonePermissionStatus& status);
nlohmann::ordered_json to_json(const CustomSounds& sounds);

std::expected<void, std::string> update_microphone_mode(const AudioCommandContext& context,
                                                        bool always_on);
// The manager's half of update_microphone_mode, for a caller that stores the setting itself.
std::expected<void, std::string> switch_microphone_mode(const AudioCommandContext& context,
                                                        bool always_on);
std::expected<bool, std::string> get_microphone_mode(const AudioCommandContext& context);
std::expected<void, std::string> start_microphone_level_preview(const AudioCommandContext& context);
std::expected<void, std::string> stop_microphone_level_preview(const AudioCommandContext& context);
// Never fails.
WindowsMicrophonePermissionStatus get_windows_microphone_permission_status();
std::expected<void, std::string> open_microphone_privacy_settings();
std::expected<std::vector<AudioDevice>, std::string> get_available_microphones(
    const AudioCommandContext& context);
std::expected<void, std::string> set_selected_microphone(const AudioCommandContext& context,
                                                         const std::string& device_name);
std::expected<std::string, std::string> get_selected_microphone(const AudioCommandContext& context);
std::expected<std::vector<AudioDevice>, std::string> get_available_output_devices(
    const AudioCommandContext& context);
std::expected<void, std::string> set_selected_output_device(const AudioCommandContext& context,
                                                            const std::string& device_name);
std::expected<std::string, std::string> get_selected_output_device(
    const AudioCommandContext& context);
// Never fails; blocks while the sound plays.
void play_test_sound(const AudioCommandContext& context, const std::string& sound_type);
// Never fails.
CustomSounds check_custom_sounds(const AudioCommandContext& context);
std::expected<void, std::string> set_clamshell_microphone(const AudioCommandContext& context,
                                                          const std::string& device_name);
std::expected<std::string, std::string> get_clamshell_microphone(
    const AudioCommandContext& context);
// Never fails.
bool is_recording(const AudioCommandContext& context);

// The answer of the local HTTP interface's device-state route; a failed listing gives that
// listing's error text.
std::expected<nlohmann::ordered_json, std::string> audio_device_state(
    const AudioCommandContext& context);

}  // namespace wim_dax::commands::audio
