// Starting the mlx-audio server from the environment the environment step builds: the command,
// the health probe, the patch markers and the restart after the patches were applied.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "support/event_recorder.h"
#include "support/free_ports.h"
#include "support/log_capture.h"
#include "support/temp_home.h"
#include "tts/sidecar/fake_mlx_python.h"
#include "tts/sidecar/mlx_audio_patches.h"
#include "tts/sidecar/mlx_audio_venv.h"
#include "tts/sidecar/sidecar_manager.h"
#include "tts/sidecar/stand_in_runtime.h"

namespace wim_dax::tts::sidecar {
namespace {

namespace fs = std::filesystem;
using namespace testing;

constexpr std::string_view kTransport = "_WIM_DAX_PCM_TRANSPORT_VERSION = 1\n";
constexpr std::string_view kInline = "payload_obj, timing_ms = _wim_dax_run_stt_inline(\n";

// The environment is built by the real environment step from a fake Python 3.11, whose
// mlx-audio step installs the fixture package and whose server is the stand-in.
struct MlxHome {
    test::TempHome home;
    std::uint16_t port = test::free_loopback_ports(1).at(0);
    fs::path venv = home.data_dir() / "com.tavrolin.wimdax" / "mlx-audio-venv";
    fs::path site = venv / "lib" / "python3.11" / "site-packages";
    fs::path record = home.root() / "mlx-record.jsonl";
    std::shared_ptr<test::EventRecorder> events = std::make_shared<test::EventRecorder>();

    MlxHome() {
        const auto python = home.root() / "bin" / "python3.11";
        test::write_fake_mlx_python(python, "3.11");
        home.set_env("WIM_DAX_MLX_AUDIO_PYTHON", python.string());
        home.set_env("FAKE_PYTHON_LOG", (home.root() / "python.log").string());
        home.set_env("FAKE_MLX_PACKAGE", WIM_DAX_MLX_AUDIO_PACKAGE);
        home.set_env("FAKE_MLX_SERVER", WIM_DAX_MLX_AUDIO_STAND_IN);
        home.set_env("WIM_DAX_MLX_AUDIO_URL", fmt::format("http://127.0.0.1:{}", port));
        home.set_env("STAND_IN_RECORD", record.string());
    }

    LocalSidecarManager manager(Sleeper sleep) const {
        return LocalSidecarManager(stt::SpeechBackend::MlxAudio, std::move(sleep), {}, events);
    }
    void write_package(std::string_view utils, std::string_view server) const {
        fs::create_directories(site / "mlx_audio" / "stt");
        std::ofstream(site / "mlx_audio" / "stt" / "utils.py") << utils;
        std::ofstream(site / "mlx_audio" / "server.py") << server;
    }
    // The installed server as it came from upstream, before our patches.
    void unpatch_server() const {
        fs::copy_file(fs::path(WIM_DAX_MLX_AUDIO_PACKAGE) / "mlx_audio" / "server.py",
                      site / "mlx_audio" / "server.py", fs::copy_options::overwrite_existing);
    }
    std::vector<nlohmann::json> starts() const {
        std::vector<nlohmann::json> lines;
        std::istringstream text(read_text(record));
        for (std::string line; std::getline(text, line);) {
            lines.push_back(nlohmann::json::parse(line));
        }
        return lines;
    }
    std::vector<std::string> stages() const {
        std::vector<std::string> found;
        for (const auto& payload : events->payloads("speech-backend-setup-progress")) {
            found.push_back(payload["stage"]);
        }
        return found;
    }
};

Sleeper tenth_pauses() {
    return [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause / 10); };
}

TEST(MlxAudioServer, ServerRunsFromTheBuiltEnvironmentWithThePort) {
    MlxHome fixture;
    auto manager = fixture.manager(tenth_pauses());

    const auto started = manager.ensure_mlx_audio_running();

    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(fixture.stages(), (std::vector<std::string>{"creating_venv", "installing", "ready"}));
    EXPECT_EQ(read_text(fixture.venv / "mlx-audio.version"), kMlxAudioRuntimeSpec);
    EXPECT_TRUE(mlx_audio_patches_applied()) << "the build patched the installed package";
    const auto starts = fixture.starts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(fs::path(starts[0]["program"].get<std::string>()), fixture.venv / "bin" / "python");
    EXPECT_EQ(starts[0]["args"],
              nlohmann::json({"-m", "mlx_audio.server", "--port", std::to_string(fixture.port)}));
    EXPECT_EQ(fs::path(starts[0]["cwd"].get<std::string>()), fs::canonical(fixture.venv));
    EXPECT_EQ(starts[0]["unbuffered"], "1");
    manager.stop();
}

TEST(MlxAudioServer, AFailedEnvironmentStepStartsNothing) {
    MlxHome fixture;
    fixture.home.set_env("FAKE_PIP_FAIL", "numpy");
    auto manager = fixture.manager(tenth_pauses());

    const auto started = manager.ensure_mlx_audio_running();

    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(),
              "mlx-audio environment setup failed while running '-m pip install --upgrade "
              "--force-reinstall numpy>=1.26.4,<2.4' (exit status 1).");
    EXPECT_FALSE(manager.held_child_pid());
    EXPECT_TRUE(fixture.starts().empty());
}

TEST(MlxAudioServer, PatchMarkers) {
    struct Case {
        const char* name;
        std::string utils;
        std::string server;
        bool applied;
    };
    for (const auto& c : {
             Case{"double quotes", "{\"parakeet\": \"parakeet\"}",
                  std::string(kTransport) + std::string(kInline), true},
             Case{"single quotes", "{'parakeet': 'parakeet'}",
                  std::string(kTransport) + std::string(kInline), true},
             Case{"transport without the inline call", "{'parakeet': 'parakeet'}",
                  std::string(kTransport), false},
             Case{"no remapping", "{}", std::string(kTransport) + std::string(kInline), false},
         }) {
        MlxHome fixture;
        fixture.write_package(c.utils, c.server);
        EXPECT_EQ(mlx_audio_patches_applied(), c.applied) << c.name;
    }
    MlxHome bare;
    EXPECT_FALSE(mlx_audio_patches_applied()) << "no site-packages";
}

TEST(MlxAudioServer, HealthyServerRestartsOnceAfterThePatchesWereApplied) {
    MlxHome fixture;
    auto manager = fixture.manager(tenth_pauses());
    ASSERT_TRUE(manager.ensure_mlx_audio_running());
    // The package lost a patch while its server ran (reinstalled from outside): the environment
    // step puts the patch back, so the running server still has the old code.
    fixture.unpatch_server();
    ASSERT_FALSE(mlx_audio_patches_applied());
    test::LogCapture logs;

    ASSERT_TRUE(manager.ensure_mlx_audio_running());
    ASSERT_TRUE(manager.ensure_mlx_audio_running());

    EXPECT_TRUE(mlx_audio_patches_applied());
    EXPECT_EQ(logs.count(log::Level::Info,
                         "Restarting mlx-audio sidecar after applying required runtime patches"),
              1u);
    EXPECT_EQ(fixture.starts().size(), 2u) << "restarted once, then left alone";
    manager.stop();
}

TEST(MlxAudioServer, ServerAnswering500IsNotHealthy) {
    MlxHome fixture;
    fixture.home.set_env("STAND_IN_MODELS_STATUS", "500");
    InstantSleeper sleeper;
    auto manager = fixture.manager(sleeper.sleeper());

    const auto started = manager.start_mlx_audio();

    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(),
              "mlx-audio sidecar started but did not become healthy within 30 seconds.");
    EXPECT_EQ(sleeper.sleeps, 60);
}

}  // namespace
}  // namespace wim_dax::tts::sidecar
