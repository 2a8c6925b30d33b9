// Starting the mlx-audio server from the environment the environment step builds: the command,
// the health probe, the patch markers and the restart after the patches were applied.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "support/event_recorder.h"
#include "support/free_ports.h"
#include "support/log_capture.h"
#include "support/temp_home.h"
#include "tts/sidecar/mlx_audio_patches.h"
#include "tts/sidecar/mlx_audio_venv.h"
#include "tts/sidecar/mlx_home.h"
#include "tts/sidecar/server_probes.h"
#include "tts/sidecar/sidecar_manager.h"
#include "tts/sidecar/stand_in_runtime.h"

namespace wim_dax::tts::sidecar {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Stand for the two places in server.py that the marker check looks at. PatchMarkers shows that
// the transport line without the inline call does not count as patched.
constexpr std::string_view kTransport = "_WIM_DAX_PCM_TRANSPORT_VERSION = 1\n";
constexpr std::string_view kInline = "payload_obj, timing_ms = _wim_dax_run_stt_inline(\n";

// The server is a real process that needs real time to come up, so the pauses are shortened and
// not skipped: 500 ms becomes 50 ms. The division is on whole milliseconds, so a pause below 10 ms
// becomes zero.
stt::servers::Sleeper tenth_pauses() {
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
    // A process sees its working directory with symbolic links resolved, so the expected path is
    // resolved too. Otherwise a temporary folder behind a link would fail the comparison.
    EXPECT_EQ(fs::path(starts[0]["cwd"].get<std::string>()), fs::canonical(fixture.venv));
    EXPECT_EQ(starts[0]["unbuffered"], "1");
    manager.stop();
}

// Both ways in: the start under the lock and the start of an installed back end only.
TEST(MlxAudioServer, AFailedEnvironmentStepStartsNothing) {
    // Each entry reduces its call to a string, because the two calls succeed with different types.
    // One loop can then compare both against the same error text.
    const std::pair<const char*, std::function<std::string(LocalSidecarManager&)>> entries[] = {
        {"ensure_mlx_audio_running",
         [](LocalSidecarManager& m) {
             const auto r = m.ensure_mlx_audio_running();
             return r ? std::string("started") : r.error();
         }},
        {"try_ensure_backend",
         [](LocalSidecarManager& m) {
             // This tests whether the call succeeded, not the bool inside: a result holding false
             // would also read as "started" and so fail the comparison below.
             const auto r = m.try_ensure_backend();
             return r ? std::string("started") : r.error();
         }},
    };
    for (const auto& [name, start] : entries) {
        SCOPED_TRACE(name);
        // A new home for each entry, so the second way in cannot profit from what the first one
        // left behind.
        MlxHome fixture;
        // The fake fails any pip step whose arguments contain this word, so the steps before numpy
        // succeed and the environment is left half built.
        fixture.home.set_env("FAKE_PIP_FAIL", "numpy");
        auto manager = fixture.manager(tenth_pauses());

        EXPECT_EQ(start(manager),
                  "mlx-audio environment setup failed while running '-m pip install --upgrade "
                  "--force-reinstall numpy>=1.26.4,<2.4' (exit status 1).");
        EXPECT_FALSE(manager.held_child_pid());
        EXPECT_TRUE(fixture.starts().empty());
    }
}

// Three things must hold together: a parakeet entry in either quote style, the transport line and
// the inline call. Each false case takes away one of them.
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
        // Writes the two files directly, without building an environment, so the answer depends on
        // their text alone.
        fixture.write_package(c.utils, c.server);
        EXPECT_EQ(mlx_audio_patches_applied(), c.applied) << c.name;
    }
    // Nothing was written into this home, so the folder itself is missing. The check has to answer
    // false here and not fail.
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
    // Capturing begins after the first start, so the count below covers only the two calls that
    // follow.
    test::LogCapture logs;

    // The first call restores the patch and restarts the server. The second finds the files
    // patched and the server healthy, and must not restart again; without it a restart on every
    // call would go unnoticed.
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
    // Set before the start, because the server process inherits its environment then. It listens
    // and answers, so this shows that an open port is not enough to count as healthy.
    fixture.home.set_env("STAND_IN_MODELS_STATUS", "500");
    InstantSleeper sleeper;
    auto manager = fixture.manager(sleeper.sleeper());

    const auto started = manager.start_mlx_audio();

    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(),
              "mlx-audio sidecar started but did not become healthy within 30 seconds.");
    // Sixty pauses stand for the thirty seconds of the message, half a second each on average.
    // Changing the limit or the pause in the manager changes this number.
    EXPECT_EQ(sleeper.sleeps, 60);
}

TEST(RuntimeVoiceInventory, TryEnsureBackendBuildsAndStartsOnlyAnInstalledMlxAudio) {
    {
        SCOPED_TRACE("no Python 3.11 anywhere");
        MlxHome fixture;
        fixture.home.unset_env("WIM_DAX_MLX_AUDIO_PYTHON");
        // The fake interpreter lies in the bin folder below this one, so neither the variable nor
        // PATH leads to it, and the system folders are off PATH too.
        fixture.home.set_env("PATH", fixture.home.root().string());
        auto manager = fixture.manager(tenth_pauses());
        // A machine without the interpreter is an ordinary outcome here, reported as the value
        // false and not as an error.
        EXPECT_EQ(manager.try_ensure_backend(), false);
        EXPECT_FALSE(manager.held_child_pid());
        // The interpreter is looked for before anything is created. ensure_mlx_audio_venv on its
        // own does leave an empty folder in the same situation.
        EXPECT_FALSE(fs::exists(fixture.venv));
        EXPECT_TRUE(fixture.starts().empty());
    }
    {
        SCOPED_TRACE("the fake Python installed");
        MlxHome fixture;
        auto manager = fixture.manager(tenth_pauses());
        EXPECT_EQ(manager.try_ensure_backend(), true);
        EXPECT_TRUE(manager.held_child_pid());
        EXPECT_TRUE(probe_mlx_audio_models());
        EXPECT_EQ(fixture.stages(),
                  (std::vector<std::string>{"creating_venv", "installing", "ready"}));
        EXPECT_EQ(manager.try_ensure_backend(), true);  // answers: nothing more is started
        EXPECT_EQ(fixture.starts().size(), 1u);
        manager.stop();
    }
}

}  // namespace
}  // namespace wim_dax::tts::sidecar
