/*
 * Ducks and restores the output volume on a headless audio host and reads the results back from
 * it. The tests give the host a device with volume elements, call apply_audio_ducking, and later
 * restore_audio_ducking with the same SharedDuckingState. That state links the two calls: it holds
 * std::monostate while nothing is ducked, and otherwise the device and the volumes to bring back.
 */
#include "audio_toolkit/audio_ducking.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/audio/headless_audio_host.h"
#include "support/log_capture.h"

namespace wim_dax::audio_toolkit {
namespace {

// The expected log and error texts spell this number out, as they do 8 for kDevice + 1, so a new
// value has to reach them too.
constexpr std::uint32_t kDevice = 7;
using Elements = std::map<std::uint32_t, float>;

class AudioDuckingTest : public testing::Test {
protected:
    // Ducking finds its device through the host's default, so a test that only sets volumes on
    // kDevice still has them ducked.
    void SetUp() override { host_.set_default_volume_device(kDevice); }

    // Reads just the elements that `shape` names, so comparing the result with `shape` checks
    // their values and ignores other elements. The unreadable master depends on this: its NaN
    // would not even equal itself.
    Elements volumes(const Elements& shape) {
        Elements now;
        for (const auto& [element, value] : shape) {
            now[element] = host_.volume(kDevice, element);
        }
        return now;
    }

    platform::audio::HeadlessAudioHost host_;
    // Starts as true because apply_audio_ducking does nothing once the recording is over.
    std::atomic<bool> recording_{true};
    SharedDuckingState ducking_;
};

TEST_F(AudioDuckingTest, HalvesTheMasterOrTheFirstTwoChannelsAndPutsThemBack) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A master takes the whole change: 0.8 becomes 0.4 while channel 1 stays at 0.8. Without a
    // readable master, channels 1 and 2 are halved and channel 3 keeps its 0.9. A reading of 1.3
    // counts as 1.0, so it is ducked to 0.5 and comes back as 1.0.
    const struct {
        const char* name;
        Elements before;
        Elements ducked;
        Elements restored;
    } cases[] = {
        {"master", {{0, 0.8f}, {1, 0.8f}}, {{0, 0.4f}, {1, 0.8f}}, {{0, 0.8f}, {1, 0.8f}}},
        {"silent master", {{0, 0.0f}}, {{0, 0.0f}}, {{0, 0.0f}}},
        {"master read above full scale", {{0, 1.3f}}, {{0, 0.5f}}, {{0, 1.0f}}},
        {"two channels and a third",
         {{1, 0.6f}, {2, 0.7f}, {3, 0.9f}},
         {{1, 0.3f}, {2, 0.35f}, {3, 0.9f}},
         {{1, 0.6f}, {2, 0.7f}, {3, 0.9f}}},
        {"only channel 1", {{1, 0.5f}}, {{1, 0.25f}}, {{1, 0.5f}}},
        {"an unreadable master falls to the channels",
         {{0, nan}, {1, 0.4f}},
         {{1, 0.2f}},
         {{1, 0.4f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The device has to lose the elements of the case before, or "only channel 1" would find a
        // master left over and duck that instead.
        host_.set_volume_device(kDevice, c.before);
        apply_audio_ducking(host_, recording_, ducking_);
        for (const auto& [element, value] : c.ducked) {
            EXPECT_FLOAT_EQ(host_.volume(kDevice, element), value) << "element " << element;
        }
        apply_audio_ducking(host_, recording_, ducking_);  // already ducked: no second halving
        for (const auto& [element, value] : c.ducked) {
            EXPECT_FLOAT_EQ(host_.volume(kDevice, element), value) << "element " << element;
        }
        restore_audio_ducking(host_, ducking_);
        // Compared exactly, because the remembered value itself must come back.
        EXPECT_EQ(volumes(c.restored), c.restored);
        // The state must be empty again here, or the next case would count as already ducked and
        // keep its full volume.
        EXPECT_TRUE(std::holds_alternative<std::monostate>(ducking_.state));
    }
}

TEST_F(AudioDuckingTest, RestoreBringsBackTheVolumeFromBeforeEvenAfterTheUserChangedIt) {
    host_.set_volume_device(kDevice, {{0, 0.8f}});
    apply_audio_ducking(host_, recording_, ducking_);
    // Stands for a user who turns the ducked 0.4 down to 0.1 during the recording; the restore
    // still writes 0.8.
    ASSERT_TRUE(host_.set_volume_scalar(kDevice, 0, 0.1f).has_value());
    host_.set_default_volume_device(99);  // the restore goes to the device that was ducked
    restore_audio_ducking(host_, ducking_);
    EXPECT_FLOAT_EQ(host_.volume(kDevice, 0), 0.8f);
}

TEST_F(AudioDuckingTest, NothingIsDuckedWithoutARecordingOrAReadableVolume) {
    const struct {
        const char* name;
        bool recording;
        std::optional<std::uint32_t> default_device;
        Elements elements;
        // Only a volume that could not be read is logged; a recording that is already over is
        // passed by silently.
        bool logs_skip;
    } cases[] = {
        {"recording over", false, kDevice, {{0, 0.8f}}, false},
        {"no default output", true, std::nullopt, {{0, 0.8f}}, true},
        {"no volume element", true, kDevice, {{3, 0.8f}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture logs;
        recording_ = c.recording;
        host_.set_default_volume_device(c.default_device);
        // Set in the "no default output" case too, so the missing default is the one thing that
        // prevents ducking there. Element 3 alone does not help, as only elements 0, 1 and 2 are
        // considered.
        host_.set_volume_device(kDevice, c.elements);
        apply_audio_ducking(host_, recording_, ducking_);
        EXPECT_EQ(volumes(c.elements), c.elements);
        EXPECT_TRUE(std::holds_alternative<std::monostate>(ducking_.state));
        EXPECT_EQ(logs.count(log::Level::Debug,
                             "Audio ducking skipped because output volume could not be read"),
                  c.logs_skip ? 1u : 0u);
        // With an empty state the restore has nothing to write, so it must not claim in the log
        // that it restored something.
        restore_audio_ducking(host_, ducking_);
        EXPECT_FALSE(logs.contains("Audio ducking restored"));
    }
}

TEST_F(AudioDuckingTest, FailedWritesAreLoggedAndFailedElementsStillRestored) {
    test::LogCapture logs;
    host_.set_volume_device(kDevice, {{0, 0.8f}});
    host_.reject_volume_writes(kDevice, 0, "Access denied");
    apply_audio_ducking(host_, recording_, ducking_);
    EXPECT_EQ(logs.count(log::Level::Warn,
                         "Failed to apply audio ducking: The sound server rejected volume change "
                         "for device 7, element 0: Access denied"),
              1u);
    // The only write was refused, so nothing is remembered, and the next call is free to duck
    // another device.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(ducking_.state));

    host_.set_volume_device(kDevice + 1, {{1, 0.6f}, {2, 0.6f}});
    host_.set_default_volume_device(kDevice + 1);
    host_.reject_volume_writes(kDevice + 1, 1, "busy");
    apply_audio_ducking(host_, recording_, ducking_);
    EXPECT_FLOAT_EQ(host_.volume(kDevice + 1, 2), 0.3f);
    const auto* channels = std::get_if<DuckedChannels>(&ducking_.state);
    ASSERT_NE(channels, nullptr);
    // Channel 1 refused its write but is remembered beside channel 2, so the restore tries both.
    EXPECT_EQ(channels->elements.size(), 2u);
    restore_audio_ducking(host_, ducking_);
    EXPECT_FLOAT_EQ(host_.volume(kDevice + 1, 2), 0.6f);
    // One accepted channel is enough for the restore to count as done, although channel 1 still
    // refuses.
    EXPECT_EQ(logs.count(log::Level::Debug, "Audio ducking restored"), 1u);

    host_.reject_volume_writes(kDevice + 1, 2, "gone");
    // Set by hand, since ducking a device that refuses both channels might leave no state to
    // restore from.
    ducking_.state = DuckedChannels{kDevice + 1, {{1, 0.6f}, {2, 0.6f}}};
    restore_audio_ducking(host_, ducking_);
    EXPECT_EQ(logs.count(log::Level::Warn,
                         "Failed to restore audio ducking: The sound server rejected volume "
                         "change for device 8, element 2: gone"),
              1u);
    ducking_.state = DuckedChannels{kDevice + 1, {}};
    restore_audio_ducking(host_, ducking_);
    // The count covers both restores above, and the message may come up just once between them.
    EXPECT_EQ(logs.count(log::Level::Warn, "No output channels accepted volume restoration"), 1u);
}

TEST_F(AudioDuckingTest, VolumeWritesAreClampedAndNeedTheElement) {
    host_.set_volume_device(kDevice, {{0, 0.5f}});
    ASSERT_TRUE(set_output_volume_scalar(host_, kDevice, 0, 1.5f).has_value());
    EXPECT_FLOAT_EQ(host_.volume(kDevice, 0), 1.0f);
    ASSERT_TRUE(set_output_volume_scalar(host_, kDevice, 0, -0.5f).has_value());
    EXPECT_FLOAT_EQ(host_.volume(kDevice, 0), 0.0f);
    // An element the device lacks is an error that names both numbers, unlike a value out of
    // range, which is pulled to 0.0 or 1.0 and written.
    const auto missing = set_output_volume_scalar(host_, kDevice, 3, 0.5f);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "Output device 7 does not expose volume element 3");
}

}  // namespace
}  // namespace wim_dax::audio_toolkit
