// The audio-file commands in the real wim_dax binary, called as the file pages call them.
#include <filesystem>

#include <gtest/gtest.h>

#include "app/test_bridge/running_app_session.h"
#include "support/speech_fixture.h"

namespace wim_dax::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using AudioFilesBridge = test_bridge::RunningAppSession;

TEST_F(AudioFilesBridge, EnhanceCleanAndTheDemucsRuntimeAnswerFromTheRunningApp) {
    // Both variables are cleared before start(), so the program is launched without them; calls 6
    // and 7 expect that no Demucs runtime is configured.
    home_.unset_env("WIM_DAX_DEMUCS_RUNTIME_SHA256");
    home_.unset_env("WIM_DAX_DEMUCS_METALLIB_SHA256");
    const fs::path input = home_.root() / "talk.wav";
    fs::copy_file(test::speech_file("clean this recording please", {.sample_rate = 48000}), input);
    start();

    // A null outputPath lets the program choose the name: talk.wav becomes talk-enhanced.wav in
    // the same folder. With null options the 48000 Hz of the input is kept and the model is
    // rnnoise.
    const json enhanced =
        invoke(1, "enhance_audio_file",
               {{"path", input.string()}, {"outputPath", nullptr}, {"options", nullptr}});
    ASSERT_EQ(enhanced["status"], "ok") << enhanced.dump();
    EXPECT_EQ(enhanced["data"]["output_path"], (home_.root() / "talk-enhanced.wav").string());
    EXPECT_EQ(enhanced["data"]["sample_rate"], 48000);
    EXPECT_EQ(enhanced["data"]["model"], "rnnoise");
    EXPECT_GT(enhanced["data"]["duration_ms"].get<int>(), 500);
    EXPECT_TRUE(fs::is_regular_file(home_.root() / "talk-enhanced.wav"));

    const json spectral =
        invoke(2, "enhance_audio_file",
               {{"path", input.string()},
                {"options", {{"model", "Spectral"}, {"outputSampleRate", 16000}}}});
    ASSERT_EQ(spectral["status"], "ok") << spectral.dump();
    // Call 1 already left talk-enhanced.wav in the folder, so the chosen name gets the suffix -2
    // and the first result is not overwritten. This holds only while the two calls run in this
    // order.
    EXPECT_EQ(spectral["data"]["output_path"], (home_.root() / "talk-enhanced-2.wav").string());
    EXPECT_EQ(spectral["data"]["sample_rate"], 16000);
    EXPECT_EQ(spectral["data"]["model"], "spectral");

    // A string where an object belongs is refused while the arguments are decoded, and the whole
    // error text is compared.
    EXPECT_EQ(
        invoke(3, "enhance_audio_file", {{"path", input.string()}, {"options", "x"}})["error"],
        "invalid args `options` for command `enhance_audio_file`: invalid type: string "
        "\"x\", expected struct EnhanceAudioOptions");
    // Naming the input as the output is an error, so call 5 still has talk.wav to work on.
    EXPECT_EQ(invoke(4, "enhance_audio_file",
                     {{"path", input.string()}, {"outputPath", input.string()}})["error"],
              "Choose a different output path for the enhanced audio.");

    const json cleaned = invoke(5, "clean_audio_file", {{"path", input.string()}});
    ASSERT_EQ(cleaned["status"], "ok") << cleaned.dump();
    // The duration is copied from the answer itself, so this comparison fixes the path and the
    // exact set of keys but leaves the length open.
    EXPECT_EQ(cleaned["data"], json({{"output_path", (home_.root() / "talk-cleaned.wav").string()},
                                     {"duration_ms", cleaned["data"]["duration_ms"]}}));

    const json status = invoke(6, "demucs_runtime_status");
    ASSERT_EQ(status["status"], "ok") << status.dump();
    EXPECT_EQ(status["data"], json({{"runtime_installed", false}, {"model_installed", false}}));
    EXPECT_EQ(invoke(7, "prepare_demucs_runtime")["error"],
              "No verified Demucs runtime is configured for this system.");
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

}  // namespace
}  // namespace wim_dax::app
