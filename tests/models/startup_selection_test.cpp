// The application itself, started without windows, picks a model for dictation.
#include <gtest/gtest.h>

#include "model_harness.h"
#include "support/process.h"

namespace wim_dax::models {
namespace {

TEST(ModelStartup, HeadlessApplicationSelectsACustomWhisperFile) {
    test::TempHome home;
    home.unset_env("DISPLAY");
    home.unset_env("WAYLAND_DISPLAY");
    const auto data = home.data_dir() / "com.tavrolin.wimdax";
    testing::write_text(data / "models" / "stt" / "my-voice.bin", "custom ggml weights");

    // Runs for four seconds, then gets the stop signal.
    const auto run = test::run_process({"timeout", "-s", "TERM", "4", WIM_DAX_BINARY});
    EXPECT_EQ(run.exit_code, 124) << run.output;

    const auto stored = nlohmann::json::parse(testing::read_text(data / "settings_store.json"));
    EXPECT_EQ(stored["settings"]["selected_model"], "my-voice") << run.output;
    EXPECT_EQ(stored["settings"]["selected_stt_model_id"], "my-voice");
    EXPECT_EQ(stored["settings"]["selected_stt_provider_id"], "stt_whisper");
}

}  // namespace
}  // namespace wim_dax::models
