// Continuous voice cloning through the running program: a signalled dictation, long enough to
// count, extends the reference recording of the voice profile marked for improvement.
#include <csignal>

#include <gtest/gtest.h>

#include "audio_toolkit/wav_samples.h"
#include "dictation_fixture.h"
#include "settings_store_file.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "tts/voice_profile_files.h"
#include "tts/voice_profiles.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(StoryStudioBinary, ADictationFeedsTheMarkedVoiceProfile) {
    test::DictationHome home;
    if (!home.pulse->ready())
        GTEST_SKIP() << home.pulse->failure();
    home.home.set_env("WIM_DAX_LOG",
                      "info,wim_dax::actions=debug,wim_dax::managers::continuous_cloning=debug");
    const fs::path data_dir = home.data_dir();
    test::write_settings_store(data_dir, test::offline_dictation);
    const fs::path folder = data_dir / "tts" / "profiles" / "mine";
    fs::create_directories(folder);
    tts::StoredTtsVoiceProfile profile{.id = "mine", .label = "Mine"};
    profile.continuous_improvement_enabled = true;
    profile.satisfactory_threshold_secs = 120.0f;
    const std::vector<float> old(24000, 0.25f);  // one second already collected
    ASSERT_TRUE(tts::write_normalized_reference_wav(folder / "reference.wav", old));
    profile.reference_audio_file_name = "reference.wav";
    profile.collected_audio_duration_secs = 1.0f;
    ASSERT_TRUE(tts::save_voice_profile(folder, profile));

    test::BackgroundProcess app({WIM_DAX_BINARY, "--headless"});
    ASSERT_TRUE(app.wait_for_output(test::kAppStartedLine, 20s)) << app.output();
    app.send_signal(SIGUSR2);
    ASSERT_TRUE(app.wait_for_output("Recording started in", test::kLogWait)) << app.output();
    // Twice: the speech kept of one reading is shorter than the three seconds collected at least.
    for (int i = 0; i < 2; ++i) {
        const auto played = test::play_go_forward();
        ASSERT_EQ(played.exit_code, 0) << played.output;
    }
    std::this_thread::sleep_for(300ms);  // the tail of the voice through the capture path
    app.send_signal(SIGUSR2);

    ASSERT_TRUE(app.wait_for_output("Continuous cloning: appended", 60s)) << app.output();
    const auto reference = audio_toolkit::read_wav_file_samples(folder / "reference.wav");
    ASSERT_TRUE(reference) << reference.error();
    EXPECT_GE(reference->samples.size(), 24000u + 3 * 24000u);
    const auto saved = tts::load_voice_profile(folder);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_GE(saved->collected_audio_duration_secs, 4.0f);
    EXPECT_TRUE(saved->continuous_improvement_enabled);

    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait(test::kQuitWait), 0) << app.output();
}

}  // namespace
}  // namespace wim_dax::app
