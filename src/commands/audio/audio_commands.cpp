/*
 * Carries out the audio device commands: stores choices in the settings, drives the recording
 * manager and lists devices as records that the `to_json` overloads turn into JSON. The app, with
 * its settings and audio host, is reached through the manager in the context, so the commands keep
 * no state of their own. A device choice is an optional name in the settings, and "default" is how
 * callers spell having none. Where a command touches both the settings and the manager, the
 * setting is changed first and the manager follows.
 */
#include "commands/audio/audio_commands.h"

#include <optional>

#include "audio_toolkit/device_listing.h"
#include "audio_toolkit/recording/feedback_sounds_record_fields.h"
#include "bindings/json/json_writer.h"
#include "commands/audio/audio_record_fields.h"
#include "platform/log/log.h"
#include "settings/app_settings.h"

namespace wim_dax::commands::audio {
namespace {

using audio_toolkit::recording::AudioApp;
using audio_toolkit::recording::MicrophoneMode;

constexpr std::string_view kLog = "wim_dax::commands::audio";
// Used in both directions: `store_device_choice` turns it into an empty optional and
// `device_choice` turns an empty optional back into it.
constexpr std::string_view kNoChoice = "default";

const AudioApp& app_of(const AudioCommandContext& context) {
    return context.manager->app();
}

// "default" clears the choice; any other text, "Default" included, is stored as a name.
void store_device_choice(const AudioApp& app,
                         std::optional<std::string> settings::AppSettings::*choice,
                         const std::string& device_name) {
    // The member pointer selects which of the device fields is written, so the microphone, output
    // and clamshell choices follow the same rule. The name is not compared with the devices
    // present; a device that is unplugged can be stored.
    app.update_settings([&](settings::AppSettings& settings) {
        settings.*choice =
            device_name == kNoChoice ? std::nullopt : std::optional<std::string>(device_name);
    });
}

std::string device_choice(const AudioApp& app,
                          std::optional<std::string> settings::AppSettings::*choice) {
    // Always yields text: a stored name as it is, or "default" when none is stored.
    return (app.get_settings().*choice).value_or(std::string(kNoChoice));
}

// The lists begin with the entry that follows the system default.
std::vector<AudioDevice> with_default_entry() {
    // The first field is the index, here the word "default" where real devices carry their own
    // index; the last is `is_default`.
    return {{"default", "Default", true}};
}

}  // namespace

nlohmann::ordered_json to_json(const AudioDevice& device) {
    return *bindings::write_json_value(device);
}

nlohmann::ordered_json to_json(const std::vector<AudioDevice>& devices) {
    // Starting from an explicit array makes an empty list `[]`; a default-constructed JSON value
    // would be null.
    auto list = nlohmann::ordered_json::array();
    for (const auto& device : devices) {
        list.push_back(to_json(device));
    }
    return list;
}

nlohmann::ordered_json to_json(PermissionAccess access) {
    switch (access) {
        case PermissionAccess::Allowed:
            return "allowed";
        case PermissionAccess::Denied:
            return "denied";
        case PermissionAccess::Unknown:
            return "unknown";
    }
    // Only a value outside the enumerators gets here, and it reads as unknown.
    return "unknown";
}

nlohmann::ordered_json to_json(const WindowsMicrophonePermissionStatus& status) {
    return {{"supported", status.supported},
            {"overall_access", to_json(status.overall_access)},
            {"device_access", to_json(status.device_access)},
            {"app_access", to_json(status.app_access)},
            {"desktop_app_access", to_json(status.desktop_app_access)}};
}

nlohmann::ordered_json to_json(const CustomSounds& sounds) {
    return *bindings::write_json_value(sounds);
}

// The setting is changed before the stream is switched, so if the switch fails the command answers
// an error while the settings already hold the new mode.
std::expected<void, std::string> update_microphone_mode(const AudioCommandContext& context,
                                                        bool always_on) {
    const auto& app = app_of(context);
    app.update_settings(
        [&](settings::AppSettings& settings) { settings.always_on_microphone = always_on; });
    return switch_microphone_mode(context, always_on);
}

// Switches the manager without touching the settings, for a caller that has stored the mode
// already or does not want it stored.
std::expected<void, std::string> switch_microphone_mode(const AudioCommandContext& context,
                                                        bool always_on) {
    const auto mode = always_on ? MicrophoneMode::AlwaysOn : MicrophoneMode::OnDemand;
    if (auto switched = context.manager->set_microphone_mode(mode); !switched) {
        return std::unexpected("Failed to update microphone mode: " + switched.error());
    }
    return {};
}

std::expected<bool, std::string> get_microphone_mode(const AudioCommandContext& context) {
    return app_of(context).get_settings().always_on_microphone;
}

// Opens the manager's own microphone stream, the one recording uses, not a separate one for the
// preview. That is why `stop_microphone_level_preview` has to check who else needs it.
std::expected<void, std::string> start_microphone_level_preview(
    const AudioCommandContext& context) {
    if (auto opened = context.manager->start_microphone_stream(); !opened) {
        return std::unexpected("Failed to start microphone preview: " + opened.error());
    }
    return {};
}

std::expected<void, std::string> stop_microphone_level_preview(const AudioCommandContext& context) {
    // The stream is closed only when the preview was its last user. With the microphone always on,
    // or with a recording under way, closing it would cut off that use, so the call leaves it open
    // and still answers success.
    if (!app_of(context).get_settings().always_on_microphone && !context.manager->is_recording()) {
        context.manager->stop_microphone_stream();
    }
    return {};
}

// Answers a default-constructed record, so the values are the defaults declared with the type;
// nothing is asked of the system.
WindowsMicrophonePermissionStatus get_windows_microphone_permission_status() {
    return {};
}

// Fails on each call with a fixed sentence, which the page receives as the command's error.
std::expected<void, std::string> open_microphone_privacy_settings() {
    return std::unexpected("Opening microphone privacy settings is only supported on Windows");
}

std::expected<std::vector<AudioDevice>, std::string> get_available_microphones(
    const AudioCommandContext& context) {
    const auto listed = audio_toolkit::list_input_devices(*app_of(context).audio);
    if (!listed) {
        return std::unexpected("Failed to list audio devices: " + listed.error());
    }
    // The default entry stands for a device only while the system has a default input; that
    // may be one the list leaves out, such as the monitor of an output.
    auto devices = with_default_entry();
    // Replaces the `true` set by `with_default_entry` with what the host reports. With no default
    // input, the entry is still listed first but with `is_default` false.
    devices.front().is_default = app_of(context).audio->default_input_device().has_value();
    for (const auto& device : *listed) {
        // A real device is never marked as default, even if it is the system's current one; that
        // mark belongs to the first entry alone.
        devices.push_back({device.index, device.name, false});
    }
    return devices;
}

std::expected<void, std::string> set_selected_microphone(const AudioCommandContext& context,
                                                         const std::string& device_name) {
    store_device_choice(app_of(context), &settings::AppSettings::selected_microphone, device_name);
    // The manager is told after the choice is stored. A failure here leaves the new choice in the
    // settings, so the answer reports the device change and not the storing.
    if (auto changed = context.manager->change_input_device(); !changed) {
        return std::unexpected("Failed to update selected device: " + changed.error());
    }
    return {};
}

std::expected<std::string, std::string> get_selected_microphone(
    const AudioCommandContext& context) {
    return device_choice(app_of(context), &settings::AppSettings::selected_microphone);
}

std::expected<std::vector<AudioDevice>, std::string> get_available_output_devices(
    const AudioCommandContext& context) {
    auto& host = *app_of(context).audio;
    const auto outputs =
        audio_toolkit::capable_devices(host, audio_toolkit::DeviceDirection::Output);
    if (!outputs) {
        return std::unexpected("Failed to list output devices: " + outputs.error());
    }
    // The output list keeps the mark from `with_default_entry` as it is, and the entry is there
    // even when no output device was found.
    auto devices = with_default_entry();
    for (std::size_t i = 0; i < outputs->size(); ++i) {
        // The index is the position in this listing, as text: the first real device gets "0" and
        // the second "1". A device whose name cannot be read is still listed, as "Unknown", so the
        // numbering has no gaps.
        devices.push_back(
            {std::to_string(i), host.device_name((*outputs)[i]).value_or("Unknown"), false});
    }
    return devices;
}

std::expected<void, std::string> set_selected_output_device(const AudioCommandContext& context,
                                                            const std::string& device_name) {
    // Only the setting changes; unlike `set_selected_microphone`, the manager is not told.
    store_device_choice(app_of(context), &settings::AppSettings::selected_output_device,
                        device_name);
    return {};
}

std::expected<std::string, std::string> get_selected_output_device(
    const AudioCommandContext& context) {
    return device_choice(app_of(context), &settings::AppSettings::selected_output_device);
}

void play_test_sound(const AudioCommandContext& context, const std::string& sound_type) {
    using audio_toolkit::recording::SoundKind;
    // Checked first because the choice below treats whatever is not "start" as the stop sound;
    // without this, a misspelt type would play that one.
    if (sound_type != "start" && sound_type != "stop") {
        log::warn(kLog, "Unknown sound type: {}", sound_type);
        return;
    }
    const auto& app = app_of(context);
    const auto kind = sound_type == "start" ? SoundKind::Start : SoundKind::Stop;
    const auto path = audio_toolkit::recording::resolve_feedback_sound_path(
        app, app.get_settings().sound_theme, kind);
    // No path for the current theme means that nothing is played, and nothing is logged here.
    if (path) {
        audio_toolkit::recording::play_feedback_sound(app, *path);
    }
}

CustomSounds check_custom_sounds(const AudioCommandContext& context) {
    const auto& app = app_of(context);
    // The two sounds are looked up separately, so a user may have replaced just one of them.
    return {.start = audio_toolkit::recording::custom_sound_exists(app, "start"),
            .stop = audio_toolkit::recording::custom_sound_exists(app, "stop")};
}

std::expected<void, std::string> set_clamshell_microphone(const AudioCommandContext& context,
                                                          const std::string& device_name) {
    // Stored like the other choices, but the open stream is not switched by this call.
    store_device_choice(app_of(context), &settings::AppSettings::clamshell_microphone, device_name);
    return {};
}

std::expected<std::string, std::string> get_clamshell_microphone(
    const AudioCommandContext& context) {
    return device_choice(app_of(context), &settings::AppSettings::clamshell_microphone);
}

bool is_recording(const AudioCommandContext& context) {
    return context.manager->is_recording();
}

// Gathers the listings, choices and flags into one object. Both listings must succeed: the first
// one to fail gives its sentence as the answer, and no partial state is returned.
std::expected<nlohmann::ordered_json, std::string> audio_device_state(
    const AudioCommandContext& context) {
    const auto microphones = get_available_microphones(context);
    if (!microphones) {
        return std::unexpected(microphones.error());
    }
    const auto outputs = get_available_output_devices(context);
    if (!outputs) {
        return std::unexpected(outputs.error());
    }
    const auto& app = app_of(context);
    // These three reads are dereferenced unchecked because the getters have no failing path: they
    // wrap the text from `device_choice`, which falls back to "default".
    const auto selected_microphone = *get_selected_microphone(context);
    const auto selected_output = *get_selected_output_device(context);
    const auto clamshell = *get_clamshell_microphone(context);
    const bool always_on = app.get_settings().always_on_microphone;
    return nlohmann::ordered_json{
        {"microphones", to_json(*microphones)}, {"selected_microphone", selected_microphone},
        {"output_devices", to_json(*outputs)},  {"selected_output_device", selected_output},
        {"clamshell_microphone", clamshell},    {"always_on_microphone", always_on},
        {"recording", is_recording(context)}};
}

}  // namespace wim_dax::commands::audio
