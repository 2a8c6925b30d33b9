#pragma once

// The devices that can record or play, in the platform's order, and the list of input devices
// from which the microphone is chosen by name.

#include <expected>
#include <string>
#include <vector>

#include "platform/audio/audio_host.h"

namespace wim_dax::audio_toolkit {

enum class DeviceDirection { Input, Output };

// The devices with at least one supported configuration for that direction; a device whose
// configurations cannot be read counts as having none. Fails only when the enumeration fails.
std::expected<std::vector<platform::audio::DeviceId>, std::string> capable_devices(
    platform::audio::AudioHost& host, DeviceDirection direction);

struct InputDeviceInfo {
    std::string index;  // 0-based position among the input devices, in decimal
    std::string name;   // "Unknown" when it cannot be read
    // The name equals the default input device's name (when that could be read).
    bool is_default = false;
    platform::audio::DeviceId device;
};

std::expected<std::vector<InputDeviceInfo>, std::string> list_input_devices(
    platform::audio::AudioHost& host);

}  // namespace wim_dax::audio_toolkit
