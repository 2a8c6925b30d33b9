/*
 * Checks how list_input_devices turns the devices of an audio host into numbered, named entries
 * with a default flag. Each test fills its own HeadlessAudioHost and reads the result mostly
 * through listed(), which reduces entries to comparable values. Order matters, since indices
 * follow the order in which devices were added.
 */
#include "audio_toolkit/device_listing.h"

#include <gtest/gtest.h>

#include "platform/audio/headless_audio_host.h"

namespace wim_dax::audio_toolkit {
namespace {

using platform::audio::DeviceId;
using platform::audio::headless_microphone;
using platform::audio::headless_speaker;

struct Listed {
    std::string index;
    std::string name;
    bool is_default;
    bool operator==(const Listed&) const = default;
};

// A failed enumeration is recorded as a test failure and then treated as an empty list, so the
// caller's own comparison still runs.
std::vector<Listed> listed(platform::audio::AudioHost& host) {
    const auto devices = list_input_devices(host);
    EXPECT_TRUE(devices.has_value());
    std::vector<Listed> out;
    for (const auto& device : devices.value_or(std::vector<InputDeviceInfo>{})) {
        out.push_back({device.index, device.name, device.is_default});
    }
    return out;
}

TEST(DeviceListing, SkipsOutputOnlyDevicesAndKeepsIndicesConsecutive) {
    platform::audio::HeadlessAudioHost host;
    host.add_device(headless_speaker("speakers", "Speakers"));
    host.add_device(headless_microphone("usb", "USB Mic"));
    // Its capability query fails, and the listing leaves it out instead of failing as a whole.
    host.add_device({.id = {"broken"},
                     .name = "Broken",
                     .input_ranges = std::unexpected(std::string("no capabilities"))});
    host.add_device(headless_speaker("hdmi", "HDMI"));
    auto unnamed = headless_microphone("unnamed", "");
    unnamed.name.reset();
    host.add_device(unnamed);
    host.set_default_input(DeviceId{"usb"});

    EXPECT_EQ(listed(host), (std::vector<Listed>{{"0", "USB Mic", true}, {"1", "Unknown", false}}));
    const auto devices = list_input_devices(host).value();
    // Listed carries no device id, so the id behind index 1 is checked separately.
    EXPECT_EQ(devices[1].device, DeviceId{"unnamed"});
}

TEST(DeviceListing, FlagsTheDefaultByName) {
    platform::audio::HeadlessAudioHost host;
    host.add_device(headless_microphone("a", "Headset"));
    host.add_device(headless_microphone("b", "Headset"));
    host.add_device(headless_microphone("c", "Webcam"));
    host.set_default_input(DeviceId{"b"});
    // The default is "b", but "a" has the same name, so both are flagged.
    EXPECT_EQ(listed(host),
              (std::vector<Listed>{
                  {"0", "Headset", true}, {"1", "Headset", true}, {"2", "Webcam", false}}));

    auto unnamed_default = headless_microphone("d", "");
    unnamed_default.name.reset();
    host.add_device(unnamed_default);
    host.set_default_input(DeviceId{"d"});
    // A default without a name flags nothing, not even its own entry.
    for (const auto& device : listed(host)) {
        EXPECT_FALSE(device.is_default) << device.index;
    }
}

TEST(DeviceListing, NoInputDeviceIsAnEmptyListAndAFailedEnumerationAnError) {
    platform::audio::HeadlessAudioHost host;
    host.add_device(headless_speaker("speakers", "Speakers"));
    EXPECT_TRUE(listed(host).empty());

    // The host's message must come through unchanged.
    host.fail_enumeration("A backend-specific error has occurred: Connection refused");
    const auto devices = list_input_devices(host);
    ASSERT_FALSE(devices.has_value());
    EXPECT_EQ(devices.error(), "A backend-specific error has occurred: Connection refused");
}

}  // namespace
}  // namespace wim_dax::audio_toolkit
