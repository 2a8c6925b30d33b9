// The denoise runtime's commands in the real wim_dax binary, called as the audio pages call
// them.
#include <filesystem>

#include <gtest/gtest.h>

#include "app/test_bridge/running_app_session.h"
#include "support/file_bytes.h"

namespace wim_dax::speech_analysis {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using DenoiseRuntimeBinary = app::test_bridge::RunningAppSession;

TEST_F(DenoiseRuntimeBinary, StatusSetupCancelAndRevealAnswerFromTheRunningApp) {
    const fs::path python = home_.root() / "denoise-python";
    test::write_file(python, "");
    home_.set_env("WIM_DAX_DENOISE_PYTHON", python.string());
    start();

    const json status = invoke(1, "denoise_runtime_status");
    ASSERT_EQ(status["status"], "ok") << status.dump();
    EXPECT_EQ(status["data"], json({{"installed", true}}));
    const json prepared = invoke(2, "prepare_denoise_runtime");
    EXPECT_EQ(prepared["status"], "ok") << prepared.dump();
    EXPECT_EQ(prepared["data"], nullptr);
    const json cancelled = invoke(3, "cancel_denoise_runtime_setup");
    EXPECT_EQ(cancelled["status"], "ok") << cancelled.dump();

    const fs::path missing = home_.root() / "talk-enhanced.wav";
    EXPECT_EQ(invoke(4, "reveal_enhanced_audio", {{"path", missing.string()}})["error"],
              "File not found: " + missing.string());
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

}  // namespace
}  // namespace wim_dax::speech_analysis
