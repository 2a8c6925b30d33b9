/*
 * Asks the audio host for its devices, drops those with no usable configuration for the wanted
 * direction, and turns what remains on the input side into a numbered list. The default device is
 * recognised by name, not by id, so its name is read first and each listed name is compared with
 * it.
 */
#include "audio_toolkit/device_listing.h"

#include <optional>

namespace wim_dax::audio_toolkit {
namespace {

std::optional<std::string> default_input_name(platform::audio::AudioHost& host) {
    const auto device = host.default_input_device();
    if (!device) {
        return std::nullopt;
    }
    auto name = host.device_name(*device);
    if (!name) {
        return std::nullopt;
    }
    return std::move(*name);
}

}  // namespace

std::expected<std::vector<platform::audio::DeviceId>, std::string> capable_devices(
    platform::audio::AudioHost& host, DeviceDirection direction) {
    auto devices = host.devices();
    if (!devices) {
        return std::unexpected(devices.error());
    }
    // Erasing in place keeps the host's order, on which the index given out by list_input_devices
    // depends.
    std::erase_if(*devices, [&](const platform::audio::DeviceId& device) {
        const auto configs = direction == DeviceDirection::Input
                                 ? host.supported_input_configs(device)
                                 : host.supported_output_configs(device);
        return !configs || configs->empty();
    });
    return devices;
}

std::expected<std::vector<InputDeviceInfo>, std::string> list_input_devices(
    platform::audio::AudioHost& host) {
    const auto default_name = default_input_name(host);
    auto devices = capable_devices(host, DeviceDirection::Input);
    if (!devices) {
        return std::unexpected(devices.error());
    }
    std::vector<InputDeviceInfo> listed;
    for (auto& device : *devices) {
        std::string name = host.device_name(device).value_or("Unknown");
        // Two devices that share the default's name are both marked; when the default's name could
        // not be read, none is.
        const bool is_default = default_name && *default_name == name;
        // The size before the push is the new entry's index, so the first device gets "0".
        listed.push_back({.index = std::to_string(listed.size()),
                          .name = std::move(name),
                          .is_default = is_default,
                          .device = std::move(device)});
    }
    return listed;
}

}  // namespace wim_dax::audio_toolkit
