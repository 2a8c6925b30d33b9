// Starting the mlx-audio server under a stand-in interpreter of its environment: the command,
// the health probe, the patch markers and the restart after the patches were applied.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "support/free_ports.h"
#include "support/log_capture.h"
#include "support/temp_home.h"
#include "tts/sidecar/mlx_audio_patches.h"
#include "tts/sidecar/sidecar_manager.h"
#include "tts/sidecar/stand_in_runtime.h"

namespace wim_dax::tts::sidecar {
namespace {

namespace fs = std::filesystem;
using namespace testing;

constexpr std::string_view kTransport = "_WIM_DAX_PCM_TRANSPORT_VERSION = 1\n";
constexpr std::string_view kInline = "payload_obj, timing_ms = _wim_dax_run_stt_inline(\n";

struct MlxHome {
    test::TempHome home;
    std::uint16_t port = test::free_loopback_ports(1).at(0);
    fs::path venv = home.root() / "mlx-audio-venv";
    fs::path site = venv / "lib" / "python3.11" / "site-packages";
    fs::path record = home.root() / "mlx-record.jsonl";

    MlxHome() {
        const auto python = venv / "bin" / "python3.11";
        fs::create_directories(python.parent_path());
        std::ofstream(python) << "#!/bin/sh\n[ \"$1\" = -c ] && exit 0\nexec " << kPython << " "
                              << test::build_path(WIM_DAX_MLX_AUDIO_STAND_IN) << " \"$@\"\n";
        fs::permissions(python, fs::perms::owner_all);
        home.set_env("WIM_DAX_MLX_AUDIO_PYTHON", python.string());
        home.set_env("WIM_DAX_MLX_AUDIO_URL", fmt::format("http://127.0.0.1:{}", port));
        home.set_env("STAND_IN_RECORD", record.string());
    }

    void write_package(std::string_view utils, std::string_view server) const {
        fs::create_directories(site / "mlx_audio" / "stt");
        std::ofstream(site / "mlx_audio" / "stt" / "utils.py") << utils;
        std::ofstream(site / "mlx_audio" / "server.py") << server;
    }
    void patch() const {
        write_package("MODEL_REMAPPING = {\"parakeet\": \"parakeet\"}\n",
                      std::string(kTransport) + std::string(kInline));
    }
    std::vector<nlohmann::json> starts() const {
        std::vector<nlohmann::json> lines;
        std::istringstream text(read_text(record));
        for (std::string line; std::getline(text, line);) {
            lines.push_back(nlohmann::json::parse(line));
        }
        return lines;
    }
};

LocalSidecarManager mlx_manager(Sleeper sleep) {
    return LocalSidecarManager(stt::SpeechBackend::MlxAudio, std::move(sleep));
}

TEST(MlxAudioServer, ServerRunsInItsEnvironmentWithThePort) {
    MlxHome fixture;
    auto manager = mlx_manager(
        [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause / 10); });

    const auto started = manager.ensure_mlx_audio_running();

    ASSERT_TRUE(started) << started.error();
    const auto starts = fixture.starts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0]["args"],
              nlohmann::json({"-m", "mlx_audio.server", "--port", std::to_string(fixture.port)}));
    EXPECT_EQ(fs::path(starts[0]["cwd"].get<std::string>()), fs::canonical(fixture.venv));
    EXPECT_EQ(starts[0]["unbuffered"], "1");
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
    auto manager = mlx_manager(
        [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause / 10); });
    ASSERT_TRUE(manager.ensure_mlx_audio_running());
    const auto python = fs::path(fixture.venv / "bin" / "python3.11");
    manager.set_mlx_audio_environment([&]() -> std::expected<fs::path, std::string> {
        fixture.patch();
        return python;
    });
    test::LogCapture logs;

    ASSERT_TRUE(manager.ensure_mlx_audio_running());
    ASSERT_TRUE(manager.ensure_mlx_audio_running());

    EXPECT_EQ(logs.count(log::Level::Info,
                         "Restarting mlx-audio sidecar after applying required runtime patches"),
              1u);
    EXPECT_EQ(fixture.starts().size(), 2u) << "restarted once, then left alone";
}

TEST(MlxAudioServer, ServerAnswering500IsNotHealthy) {
    MlxHome fixture;
    fixture.home.set_env("STAND_IN_MODELS_STATUS", "500");
    InstantSleeper sleeper;
    auto manager = mlx_manager(sleeper.sleeper());

    const auto started = manager.start_mlx_audio();

    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(),
              "mlx-audio sidecar started but did not become healthy within 30 seconds.");
    EXPECT_EQ(sleeper.sleeps, 60);
}

}  // namespace
}  // namespace wim_dax::tts::sidecar
