/*
 * Drives feedback sounds from a theme and a sound kind to a file path, and from that path to
 * samples rendered on a headless output. A test sets up a TestAudioApp, adjusts its settings or
 * folders, takes an app from it and then looks at what the host rendered, built or logged.
 * Resolving and playing are separate steps: a custom path comes back without a look at the disk,
 * so a file that is absent shows up when it is played. The last two tests go through the recording
 * manager and through the spawned variant.
 */
#include "audio_toolkit/recording/feedback_sounds.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "settings/field/audio_feedback.h"
#include "settings/field/audio_feedback_volume.h"
#include "settings/field/selected_output_device.h"
#include "settings/field/sound_theme.h"
#include "support/log_capture.h"
#include "test_audio_app.h"

namespace wim_dax::audio_toolkit::recording {
namespace {

using namespace recording_test;
using settings::SoundTheme;

const platform::audio::DeviceId kSpeakers{"speakers"};

// Takes absolute values, so a negative swing counts as much as a positive one. A device that
// rendered nothing gives 0, which fails the "louder than" checks below instead of crashing them.
float peak(const std::vector<float>& samples) {
    float loudest = 0.0f;
    for (const float x : samples) {
        loudest = std::max(loudest, std::abs(x));
    }
    return loudest;
}

TEST(FeedbackSounds, ResolvesTheFilesOfEachTheme) {
    TestAudioApp test;
    const auto app = test.app();
    for (const auto theme : {SoundTheme::Marimba, SoundTheme::Pop}) {
        for (const auto kind : {SoundKind::Start, SoundKind::Stop}) {
            const auto path = resolve_feedback_sound_path(app, theme, kind);
            ASSERT_TRUE(path.has_value());
            EXPECT_TRUE(std::filesystem::is_regular_file(*path)) << *path;
        }
    }
    EXPECT_EQ(resolve_feedback_sound_path(app, SoundTheme::Pop, SoundKind::Stop)->filename(),
              "pop_stop.wav");
    // No custom_stop.wav has been created here. The custom path is just the data folder plus a
    // name, while the themes above must yield files that exist.
    EXPECT_EQ(resolve_feedback_sound_path(app, SoundTheme::Custom, SoundKind::Stop),
              test.home.data_dir() / "custom_stop.wav");

    // The app was taken before this flag changed, so the empty result also shows that the data
    // folder is looked up at the time of the call.
    test.data_dir_known = false;
    EXPECT_FALSE(resolve_feedback_sound_path(app, SoundTheme::Custom, SoundKind::Start));
    auto no_resources = app;
    // An error from the resource lookup becomes an empty result; its text does not reach the
    // caller.
    no_resources.resolve_resource_path =
        [](std::string_view) -> std::expected<std::filesystem::path, std::string> {
        return std::unexpected(std::string("no resource folder"));
    };
    EXPECT_FALSE(resolve_feedback_sound_path(no_resources, SoundTheme::Marimba, SoundKind::Start));
}

TEST(FeedbackSounds, PlayOnTheSelectedOutputAtTheFeedbackVolume) {
    TestAudioApp test;
    test.host->add_device(platform::audio::headless_speaker("headphones", "Headphones"));
    test.change([](auto& s) {
        // The setting holds the display name "Headphones", whereas the host is asked for samples
        // by the id "headphones".
        settings::field::selected_output_device(s) = "Headphones";
        settings::field::audio_feedback_volume(s) = 0.5f;
    });
    const auto app = test.app();
    play_feedback_sound(app,
                        *resolve_feedback_sound_path(app, SoundTheme::Marimba, SoundKind::Start));
    // Volume scales the samples: a peak of 0.3 at volume 0.5 means a file that peaks near 0.6.
    EXPECT_NEAR(peak(test.host->rendered(platform::audio::DeviceId{"headphones"})), 0.3f, 0.02f);
    EXPECT_TRUE(test.host->rendered(kSpeakers).empty());

    // What was rendered earlier is still counted, so the peak stays at the first sound's 0.3. A
    // second sound played at any audible level above that would raise it.
    test.change([](auto& s) { settings::field::audio_feedback_volume(s) = 0.0f; });
    play_feedback_sound(app, *resolve_feedback_sound_path(app, SoundTheme::Pop, SoundKind::Stop));
    EXPECT_NEAR(peak(test.host->rendered(platform::audio::DeviceId{"headphones"})), 0.3f, 0.02f)
        << "nothing louder was added";
}

TEST(FeedbackSounds, ACustomThemeWithOnlyTheStartSound) {
    test::LogCapture logs;
    TestAudioApp test;
    const auto app = test.app();
    std::filesystem::copy_file(test::resource_path("marimba_start.wav"),
                               test.home.data_dir() / "custom_start.wav");
    // The custom start sound is a copy of a bundled one and goes to the speakers, since no output
    // device is selected in this test.
    play_feedback_sound(app,
                        *resolve_feedback_sound_path(app, SoundTheme::Custom, SoundKind::Start));
    EXPECT_GT(peak(test.host->rendered(kSpeakers)), 0.5f);

    // Resolving succeeds although the file is absent, so dereferencing is fine; the failure
    // surfaces in the play call, as one error line in the log.
    const auto stop = *resolve_feedback_sound_path(app, SoundTheme::Custom, SoundKind::Stop);
    play_feedback_sound(app, stop);
    EXPECT_EQ(logs.count(log::Level::Error,
                         "Failed to play sound '" + stop.string() + "': No such file or directory"),
              1u);
    EXPECT_TRUE(custom_sound_exists(app, "start"));
    EXPECT_FALSE(custom_sound_exists(app, "stop"));

    std::filesystem::create_directory(test.home.data_dir() / "custom_stop.wav");
    EXPECT_TRUE(custom_sound_exists(app, "stop")) << "any entry of that name counts";
    // With the data folder unknown the answer is false, even though custom_start.wav is still
    // there.
    test.data_dir_known = false;
    EXPECT_FALSE(custom_sound_exists(app, "start"));
}

TEST(FeedbackSounds, TheRecordingStartSoundFollowsTheFeedbackSetting) {
    TestAudioApp test;
    auto manager = test.manager();
    // The settings are as TestAudioApp leaves them; the call must not even open an output stream,
    // which the count of 0 shows.
    manager->play_recording_feedback_sound();
    EXPECT_EQ(test.host->output_streams_built(kSpeakers), 0u);
    test.change([](auto& s) {
        settings::field::audio_feedback(s) = true;
        settings::field::sound_theme(s) = SoundTheme::Pop;
    });
    manager->play_recording_feedback_sound();
    EXPECT_EQ(test.host->output_streams_built(kSpeakers), 1u);
    EXPECT_GT(peak(test.host->rendered(kSpeakers)), 0.5f);
}

TEST(FeedbackSounds, ASpawnedSoundPlaysWithoutHoldingTheCaller) {
    TestAudioApp test;
    test.host->set_output_speed(1.0);
    const auto app = test.app();
    const auto started = std::chrono::steady_clock::now();
    spawn_feedback_sound(app,
                         *resolve_feedback_sound_path(app, SoundTheme::Marimba, SoundKind::Stop));
    // The 200 ms limit applies to the call alone. Playback has up to 20 s to be heard and another
    // 20 s to end.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 200ms);
    // The sound is heard first; only then does a stream that has gone say it ended, since
    // before it runs there is none either.
    EXPECT_TRUE(eventually([&] { return peak(test.host->rendered(kSpeakers)) > 0.5f; }, 20s));
    EXPECT_TRUE(eventually([&] { return test.host->running_output_streams() == 0; }, 20s))
        << "the stream stays open after the sound";
    EXPECT_EQ(test.host->output_streams_built(kSpeakers), 1u);
}

}  // namespace
}  // namespace wim_dax::audio_toolkit::recording
