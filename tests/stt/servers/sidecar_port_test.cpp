// Clearing a server port: our own stale servers are stopped, anything else is reported with
// its pid and command line and left running.
#include <gtest/gtest.h>

#include <fstream>

#include "stt/servers/python_server.h"
#include "tts/sidecar/mlx_audio_venv.h"
#include "tts/sidecar/sidecar_manager.h"

namespace wim_dax::stt::servers {
namespace {

using namespace testing;
using stt::servers::clear_sidecar_port;

// Sleeps a tenth of each requested pause and counts the calls, so a test can tell how many checks
// were made without waiting the full time. The returned function points at this object, which must
// outlive it.
struct CountingSleeper {
    stt::servers::Sleeper sleeper() {
        return [this](std::chrono::milliseconds pause) {
            ++sleeps;
            std::this_thread::sleep_for(pause / 10);
        };
    }
    int sleeps = 0;
};

TEST(SidecarPort, KnownServerCommands) {
    struct Case {
        const char* command;
        const char* marker;
        bool known;
    };
    // The module name counts when it follows -m, not as a bare argument. A marker path makes an
    // otherwise unknown script ours, but a marker of blanks must match nothing.
    for (const auto& c : {
             Case{"/venv/bin/python -m mlx_audio.server --port 8018", "", true},
             Case{"python -m runtime.app", "", true},
             Case{"python /data/gemma4-stt-runtime/gemma4_stt_server.py --port 8028", "", true},
             Case{"python higgs_stt_server.py", "", true},
             Case{"python /data/com.tavrolin.wimdax/other.py", "/data/com.tavrolin.wimdax", true},
             Case{"python mlx_audio.server", "", false},
             Case{"python other.py", "  ", false},
             Case{"nginx: master process", "/data/x", false},
         }) {
        EXPECT_EQ(stt::servers::is_known_sidecar_command(c.command, c.marker), c.known)
            << c.command;
    }
}

TEST(SidecarPort, LingeringOwnServerGetsTermThenKill) {
    const std::uint16_t port = free_port();
    // The script name is an extra argument that the listener ignores; it is there so that the
    // command line looks like one of our servers. The "stubborn" mode ignores SIGTERM, which
    // leaves SIGKILL, a signal no process can ignore.
    test::BackgroundProcess stubborn(listener_argv(port, "stubborn", {"higgs_stt_server.py"}));
    ASSERT_TRUE(wait_for_listener(port));
    CountingSleeper sleeper;

    EXPECT_TRUE(clear_sidecar_port(port, "Higgs", sleeper.sleeper()));

    EXPECT_EQ(stubborn.wait(5s), -1) << "ended by a signal";
    // The count shows that the full grace period was used before the kill; an early SIGKILL would
    // give fewer sleeps.
    EXPECT_EQ(sleeper.sleeps, 20) << "TERM was ignored for all twenty checks";
    EXPECT_TRUE(stt::servers::list_port_listeners(port).empty());
}

TEST(SidecarPort, OwnServerThatHonoursTermIsStoppedQuickly) {
    const std::uint16_t port = free_port();
    test::BackgroundProcess server(listener_argv(port, "plain", {"gemma4_stt_server.py"}));
    ASSERT_TRUE(wait_for_listener(port));
    CountingSleeper sleeper;

    EXPECT_TRUE(clear_sidecar_port(port, "Gemma", sleeper.sleeper()));

    // A plain listener keeps Python's default SIGTERM action, so it too ends by a signal. The
    // sleep count is what tells this case from the forced kill above.
    EXPECT_EQ(server.wait(5s), -1);
    EXPECT_LT(sleeper.sleeps, 20);
}

TEST(SidecarPort, ForeignListenerIsReportedWithItsCommandLineCut) {
    const std::uint16_t port = free_port();
    test::TempHome home;
    // Runs the listener from a short file instead of passing its source with -c, which would put
    // the whole program into the command line and leave little room to set its length.
    std::vector<std::string> argv{kPython, listener_script(home.root()).string(),
                                  std::to_string(port), "plain"};
    const std::string shown = fmt::format("{}", fmt::join(argv, " "));
    // Pads the command line to exactly 200 characters: the text so far, one joining space and the
    // rest in x. With 60 characters so far, 139 are added, as 60 + 1 + 139 = 200. The text so far
    // must be shorter than 200, or the unsigned subtraction wraps.
    argv.push_back(std::string(200 - shown.size() - 1, 'x'));
    test::BackgroundProcess foreign(argv);
    ASSERT_TRUE(wait_for_listener(port));
    const pid_t pid = stt::servers::list_port_listeners(port).at(0);
    const auto command = stt::servers::process_command_line(pid);
    ASSERT_TRUE(command);
    ASSERT_EQ(command->size(), 200u) << *command;
    CountingSleeper sleeper;

    const auto cleared = clear_sidecar_port(port, "Higgs", sleeper.sleeper());

    ASSERT_FALSE(cleared);
    // Of the 200 characters the message keeps the first 120 and marks the cut with an ellipsis.
    EXPECT_EQ(cleared.error(),
              fmt::format("Port {} is in use by another application (pid {}: {}…). Quit that "
                          "application and try loading the Higgs model again.",
                          port, pid, command->substr(0, 120)));
    EXPECT_FALSE(foreign.wait(100ms)) << "left running";
}

TEST(SidecarPort, AnotherUsersServerIsNotOurs) {
    if (::getuid() != 0) {
        GTEST_SKIP() << "needs root to run a listener under another user id";
    }
    const std::uint16_t port = free_port();
    // setpriv switches to the other user and group and then runs the listener in its own place, so
    // the pid on the port belongs to a process of that user.
    std::vector<std::string> argv{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                  "--clear-groups"};
    for (auto& part : listener_argv(port, "plain", {"higgs_stt_server.py"})) {
        argv.push_back(std::move(part));
    }
    test::BackgroundProcess other_user(argv);
    ASSERT_TRUE(wait_for_listener(port));
    const pid_t pid = stt::servers::list_port_listeners(port).at(0);
    const auto command = stt::servers::process_command_line(pid);
    // Makes sure the refusal below comes from the owner of the process: by its command line this
    // listener would be taken for ours and stopped.
    ASSERT_TRUE(command && stt::servers::is_known_sidecar_command(*command, ""))
        << "the command line alone would pass";
    CountingSleeper sleeper;

    const auto cleared = clear_sidecar_port(port, "Higgs", sleeper.sleeper());

    ASSERT_FALSE(cleared);
    EXPECT_TRUE(cleared.error().starts_with(
        fmt::format("Port {} is in use by another application (pid {}: ", port, pid)))
        << cleared.error();
    EXPECT_FALSE(other_user.wait(100ms)) << "another user's process is never killed";
}

TEST(SidecarPort, MlxAudioServerIsNotStartedBesideAForeignListener) {
    test::TempHome home;
    const std::uint16_t port = free_port();
    // Set before the manager is created, so that the server address it works with is the port the
    // foreign listener holds.
    home.set_env("WIM_DAX_MLX_AUDIO_URL", fmt::format("http://127.0.0.1:{}", port));
    // A current environment, so that the environment step reuses it and builds nothing.
    const auto venv = home.data_dir() / "com.tavrolin.wimdax" / "mlx-audio-venv";
    std::filesystem::create_directories(venv / "lib" / "python3.11" / "site-packages");
    std::filesystem::create_directories(venv / "bin");
    // This interpreter just exits with status 1, so no real server could come up from the prepared
    // environment.
    std::ofstream(venv / "bin" / "python") << "#!/bin/sh\nexit 1\n";
    std::ofstream(venv / "mlx-audio.version") << tts::sidecar::kMlxAudioRuntimeSpec;
    // The command line names none of our server scripts, so the listener must be reported, not
    // stopped.
    test::BackgroundProcess foreign(listener_argv(port, "plain"));
    ASSERT_TRUE(wait_for_listener(port));
    tts::sidecar::LocalSidecarManager manager(SpeechBackend::MlxAudio,
                                              [](std::chrono::milliseconds) {});

    const auto started = manager.ensure_mlx_audio_running();

    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error().starts_with(
        fmt::format("Port {} is in use by another application (pid {}: ", port, foreign.pid())))
        << started.error();
    EXPECT_FALSE(foreign.wait(100ms)) << "left running";
    // The port check has to come before the launch: a child started anyway would be held here.
    EXPECT_FALSE(manager.held_child_pid()) << "nothing started";
}

}  // namespace
}  // namespace wim_dax::stt::servers
