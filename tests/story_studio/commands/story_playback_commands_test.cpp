/*
 * Plays story audio on a simulated speaker and checks what was heard, how playbacks end each other
 * and how failures are reported. Playing blocks until the sound ends or is stopped, so tests that
 * overlap playbacks start them on threads of their own and follow them through futures. The
 * simulated host keeps the samples it was given, which lets a test measure loudness without a
 * sound card.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/headless_audio_host.h"
#include "settings/field/tts_volume.h"
#include "settings/settings_copy.h"
#include "story_studio/commands/story_playback_commands.h"
#include "story_studio/story_audio_files.h"
#include "support/recording_opener.h"
#include "support/temp_home.h"

namespace wim_dax::story_studio {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Played = std::expected<void, std::string>;

const platform::audio::DeviceId kSpeakers{"speakers"};

using wim_dax::test::RecordingOpener;

// Offers one speaker as the default output, and services that read the volume from the fixture.
class StoryLibraryCommandsPlayback : public ::testing::Test {
protected:
    StoryLibraryCommandsPlayback() {
        host_->add_device(platform::audio::headless_speaker("speakers", "Speakers"));
        host_->set_default_output(kSpeakers);
    }

    // A constant level of 0.5, so the peak heard is simply 0.5 times the volume in use.
    fs::path tone(const std::string& name, double seconds) {
        const fs::path path = home_.root() / name;
        const auto count = static_cast<std::size_t>(seconds * kStorySampleRate);
        EXPECT_TRUE(write_story_wav(path, std::vector<float>(count, 0.5f), kStorySampleRate));
        return path;
    }

    // The async policy forces a separate thread; a deferred call would not start until someone
    // waited for it. The future also waits in its destructor, so a playback left running holds up
    // the end of the test.
    std::future<Played> play(const fs::path& path) {
        return std::async(std::launch::async,
                          [this, path] { return play_story_audio(services_, path.string()); });
    }

    // Waits until `count` output streams are running.
    bool streams_running(std::size_t count) const {
        const auto until = std::chrono::steady_clock::now() + 20s;
        // Waits for the exact number, so it also serves to see streams go away.
        while (host_->running_output_streams() != count) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    // The peak of what the speakers took after the first `skipped` samples.
    float loudest_since(std::size_t skipped) const {
        float peak = 0.0f;
        const auto rendered = host_->rendered(kSpeakers);
        for (std::size_t i = skipped; i < rendered.size(); ++i) {
            peak = std::max(peak, std::abs(rendered[i]));
        }
        return peak;
    }

    wim_dax::test::TempHome home_;
    // Declared before the services because members are initialized in order and the services copy
    // this pointer.
    std::shared_ptr<platform::audio::HeadlessAudioHost> host_ =
        std::make_shared<platform::audio::HeadlessAudioHost>();
    // Read anew whenever settings are asked for, so a test can change it between two plays.
    float volume_ = 1.0f;
    StoryPlaybackServices services_{.audio = host_,
                                    .get_settings =
                                        [this] {
                                            settings::SettingsCopy settings;
                                            settings::field::tts_volume(*settings) = volume_;
                                            return settings;
                                        },
                                    .runtime = std::make_shared<tasks::TaskRuntime>()};
};

TEST_F(StoryLibraryCommandsPlayback, ASecondPlayEndsTheFirstAndStopEndsTheSecond) {
    stop_story_audio();  // nothing plays: changes nothing
    // 30 s is longer than the 20 s waits below, so a playback that ends in time was ended by
    // another call and did not just run out.
    const fs::path long_tone = tone("long.wav", 30.0);
    auto first = play(long_tone);
    // The first playback must be running before the second starts, or it would be open which one
    // replaces the other.
    ASSERT_TRUE(streams_running(1));
    auto second = play(long_tone);
    ASSERT_EQ(first.wait_for(20s), std::future_status::ready);
    // Being replaced or stopped counts as a normal end, not as an error.
    EXPECT_TRUE(first.get());
    EXPECT_EQ(second.wait_for(300ms), std::future_status::timeout);  // still playing
    ASSERT_TRUE(streams_running(1));
    stop_story_audio();
    ASSERT_EQ(second.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(second.get());
}

TEST_F(StoryLibraryCommandsPlayback, VolumeIsClampedAndFailuresAreNamed) {
    // Runs the output at fifty times normal speed, so that the blocking plays return quickly.
    host_->set_output_speed(50.0);
    const fs::path short_tone = tone("short.wav", 0.5);
    struct Case {
        float setting;
        float peak;
    };
    // A setting of 1.7 is cut to 1 and gives a peak of 0.5; -0.2 is raised to 0 and gives silence.
    for (const auto [setting, peak] : {Case{1.7f, 0.5f}, Case{-0.2f, 0.0f}}) {
        volume_ = setting;
        // The host keeps samples from earlier plays, so the peak is taken only over what comes
        // after this point.
        const auto before = host_->rendered(kSpeakers).size();
        ASSERT_TRUE(play_story_audio(services_, short_tone.string()));
        // Without this check the silent case would also pass if nothing had been played.
        EXPECT_GT(host_->rendered(kSpeakers).size(), before);
        EXPECT_NEAR(loudest_since(before), peak, 0.02f) << setting;
    }
    const auto missing = play_story_audio(services_, (home_.root() / "gone.wav").string());
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("Failed to play story audio: ")) << missing.error();

    RecordingOpener opener;
    // The file is checked before the opener is used, so the opener records no call for a missing
    // one.
    EXPECT_EQ(reveal_story_audio(opener, (home_.root() / "gone.wav").string()).error(),
              "Story audio file no longer exists.");
    EXPECT_TRUE(opener.revealed.empty());
    EXPECT_TRUE(reveal_story_audio(opener, short_tone.string()));
    EXPECT_EQ(opener.revealed, std::vector<fs::path>{short_tone});
}

}  // namespace
}  // namespace wim_dax::story_studio
