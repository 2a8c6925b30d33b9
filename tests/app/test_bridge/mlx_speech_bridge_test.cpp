// Speaking with an MLX voice in the real wim_dax binary: the first request builds the mlx-audio
// environment (from a fake Python 3.11) and the windows hear each stage of the build.
#include <filesystem>

#include <gtest/gtest.h>

#include "app/settings_store_file.h"
#include "app/test_bridge/running_app_session.h"
#include "support/file_bytes.h"
#include "tts/sidecar/fake_mlx_python.h"

namespace wim_dax::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using MlxSpeechBinary = test_bridge::RunningAppSession;

TEST_F(MlxSpeechBinary, TheFirstMlxRequestReportsTheEnvironmentBuildToTheWindows) {
    const auto data = home_.data_dir() / "com.tavrolin.wimdax";
    const auto model =
        data / "models" / "tts" / "store" / "MLX" / "mlx-community" / "Kokoro-82M-bf16";
    test::write_file(model / "config.json", "{}");
    test::write_file(model / "kokoro.safetensors", "w");
    const auto python = home_.root() / "bin" / "python3.11";
    test::write_fake_mlx_python(python, "3.11");
    home_.set_env("WIM_DAX_MLX_AUDIO_PYTHON", python.string());
    home_.set_env("FAKE_PYTHON_LOG", (home_.root() / "python.log").string());
    test::write_settings_store(data, [](json& s) {
        s["tts_voice_presets"] = json::array();
        s["tts_active_preset_id"] = nullptr;
        s["selected_tts_provider_id"] = "mlx_kokoro";
    });
    start();

    // The fake environment writes no audio, so the request fails after the build.
    const json spoken = invoke(1, "tts_speak", {{"text", "Hello there."}});
    EXPECT_NE(spoken["status"], "ok") << spoken.dump();

    std::vector<std::string> stages;
    for (const auto& message : events_) {
        if (message["event"] == "speech-backend-setup-progress") {
            EXPECT_EQ(message["payload"]["backend"], "mlx_audio");
            stages.push_back(message["payload"]["stage"]);
        }
    }
    EXPECT_EQ(stages, (std::vector<std::string>{"creating_venv", "installing", "ready"}))
        << app_->output();
    EXPECT_TRUE(fs::exists(data / "mlx-audio-venv" / "mlx-audio.version"));
}

}  // namespace
}  // namespace wim_dax::app
