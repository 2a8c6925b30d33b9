// Freeing a speech server's port: our own orphans are stopped, any other program is named and
// left running.
#include <gtest/gtest.h>

#include <fstream>

#include <fmt/core.h>

#include "core/storage/storage_paths.h"
#include "support/background_process.h"
#include "support/free_ports.h"
#include "support/log_capture.h"
#include "support/port_waits.h"
#include "support/process.h"
#include "support/temp_home.h"
#include "tts/sidecar/port_freeing.h"
#include "tts/sidecar/sidecar_manager.h"
#include "tts/sidecar/stand_in_runtime.h"
#include "tts/sidecar/supervision_fixture.h"

namespace wim_dax::tts::sidecar {
namespace {

using namespace std::chrono_literals;
using testing::CountingSleeper;
using testing::kPython;
using testing::RuntimeHome;

std::uint16_t free_port() {
    return test::free_loopback_ports(1).at(0);
}

// `/usr/bin/python3 -m runtime.app` run in `root` (the stand-in's own command line after exec).
test::BackgroundProcess stand_in_in(const std::filesystem::path& root) {
    // exec replaces the shell, so the process held here is Python itself and not a parent shell:
    // signals and waits reach the listener directly. The folder change comes first because the
    // working directory is what tells our own runtime from a foreign one.
    return test::BackgroundProcess(
        {"/bin/sh", "-c",
         fmt::format("cd '{}' && exec /usr/bin/python3 -m runtime.app", root.string())});
}

// Returns -1 when there is no listener or more than one, which matches no real process id and so
// makes the comparisons below fail.
pid_t only_listener(std::uint16_t port) {
    const auto pids = stt::servers::list_port_listeners(port);
    return pids.size() == 1 ? pids.front() : -1;
}

std::string refusal(std::uint16_t port, pid_t pid, std::string_view command) {
    return fmt::format(
        "Port {} is in use by another application (pid {}: {}). Wim Dax needs this port for its "
        "speech runtime — quit that application and try again.",
        port, pid, command);
}

TEST(PortFreeing, ListenerIdsFromLsofOutput) {
    // Spaces, line ends and a plus sign are tolerated, while text and empty lines are skipped.
    // Dropping 0 and -4 matters because kill() takes such numbers as process groups: signalling 0
    // would hit the caller's own group.
    EXPECT_EQ(stt::servers::parse_listener_pids("  123  \n456\nabc\n\n+7\r\n-4\n0\n"),
              (std::vector<pid_t>{123, 456, 7}));
    EXPECT_TRUE(stt::servers::parse_listener_pids("").empty());
}

TEST(PortFreeing, ModuleArguments) {
    struct Case {
        const char* command;
        const char* module;
        bool runs;
    };
    // Only the argument that belongs to -m counts, joined or separate, and it has to match as a
    // whole. So "-m other runtime.app" runs other, "runtime.application" is a different module,
    // and a trailing -m names nothing.
    for (const auto& c : {
             Case{"python3 -m runtime.app", "runtime.app", true},
             Case{"python3 -mruntime.app", "runtime.app", true},
             Case{"python3 -m other runtime.app", "runtime.app", false},
             Case{"python3 -m runtime.application", "runtime.app", false},
             Case{"python3 runtime.app", "runtime.app", false},
             Case{"python3 -m", "runtime.app", false},
             Case{"/venv/bin/python -m mlx_audio.server --port 8018", "mlx_audio.server", true},
         }) {
        EXPECT_EQ(stt::servers::has_module_arg(c.command, c.module), c.runs) << c.command;
    }
}

TEST(PortFreeing, FreePortNeedsOneCheckAndNoSleepOnceTheChildIsStopped) {
    RuntimeHome fixture;
    CountingSleeper sleeper;
    auto manager = fixture.manager(sleeper.sleeper());
    ASSERT_TRUE(manager->start_speech_runtime());
    const auto child = manager->held_child_pid();
    ASSERT_TRUE(child);
    // The start pauses as well, so its count is taken first and the later check sees only what
    // freeing the port added.
    const int sleeps_of_the_start = sleeper.sleeps;
    test::LogCapture logs;

    // The port asked about is not the child's. The manager stops its own child all the same, then
    // finds the port free at the first look and has no reason to wait.
    const auto freed = manager->free_sidecar_port(free_port());

    EXPECT_TRUE(freed) << freed.error();
    EXPECT_EQ(sleeper.sleeps, sleeps_of_the_start);
    EXPECT_TRUE(logs.contains("Stopping LegacyPythonRuntime sidecar"));
    EXPECT_FALSE(manager->held_child_pid());
    EXPECT_TRUE(test::wait_until_ended(static_cast<pid_t>(*child)));
}

// lsof stands in, naming a process that has already ended (so that ps knows no command line)
// for its first `listed` listings.
TEST(PortFreeing, UnreadableListenerIsSkippedOnlyWhenGoneByTheSecondListing) {
    struct Case {
        const char* name;
        int listed;
        bool freed;
    };
    // The shell prints its own process id and ends, which gives a number that did belong to a
    // process but has no command line any more. The conversion stops at the line end.
    const pid_t ended = std::stoi(test::run_process({"/bin/sh", "-c", "echo $$"}).output);
    for (const auto& c :
         {Case{"gone by the second listing", 1, true}, Case{"still listed", 1000, false}}) {
        test::TempHome home;
        const auto bin = home.root() / "bin";
        std::filesystem::create_directories(bin);
        // The script keeps its count in a file, as each listing is a new process. With a limit of
        // 1 the first call reads 0 and prints the id, and the second reads 1 and prints nothing.
        // With 1000 the id is still there at each look. The final exit keeps an empty listing from
        // ending with a failure status.
        std::ofstream(bin / "lsof") << fmt::format(
            "#!/bin/sh\nn=$(cat '{0}' 2>/dev/null || echo 0)\necho $((n + 1)) > '{0}'\n"
            "[ \"$n\" -lt {1} ] && echo {2}\nexit 0\n",
            (home.root() / "listings").string(), c.listed, ended);
        std::filesystem::permissions(bin / "lsof", std::filesystem::perms(0755));
        home.set_env("PATH", bin.string() + ":/usr/bin:/bin");
        CountingSleeper sleeper;
        const std::uint16_t port = free_port();

        const auto freed = free_port_of_orphans(port, std::nullopt, own_server_rule(std::nullopt),
                                                sleeper.sleeper());

        EXPECT_EQ(freed.has_value(), c.freed) << c.name;
        if (c.freed) {
            // The second listing follows at once, without a pause.
            EXPECT_EQ(sleeper.sleeps, 0) << c.name;
            continue;
        }
        // No command line can be shown for this process, so the message gives the id alone. The
        // port is refused, because a listener that cannot be identified might belong to anyone.
        EXPECT_EQ(freed.error(),
                  fmt::format("Port {} is in use by another process (pid {}) that Wim Dax cannot "
                              "identify. Free the port or quit that process, then try again.",
                              port, ended))
            << c.name;
    }
}

TEST(PortFreeing, ForeignServerIsNamedAndKeepsServing) {
    test::TempHome home;
    const std::uint16_t port = free_port();
    test::BackgroundProcess foreign({kPython, "-m", "http.server", std::to_string(port)});
    // The server needs a moment to bind its port. Asking for the listener earlier would give -1
    // and spoil the expected message.
    ASSERT_TRUE(test::wait_for_listener(port));
    const pid_t pid = only_listener(port);
    CountingSleeper sleeper;
    LocalSidecarManager manager(stt::SpeechBackend::SpeechRuntime, sleeper.sleeper());

    const auto freed = manager.free_sidecar_port(port);

    ASSERT_FALSE(freed);
    EXPECT_EQ(freed.error(),
              refusal(port, pid, fmt::format("{} -m http.server {}", kPython, port)));
    // An empty result means that the process is still running. The wait leaves time for a signal
    // to take effect; an immediate look could miss one.
    EXPECT_FALSE(foreign.wait(200ms)) << "never signalled";
    EXPECT_EQ(only_listener(port), pid);
}

TEST(PortFreeing, LongCommandLineIsCutAt120Characters) {
    test::TempHome home;
    const std::uint16_t port = free_port();
    const std::string code = fmt::format(
        "import socket,time;s=socket.socket();s.bind(('127.0.0.1',{}));s.listen();"
        "time.sleep(60)",
        port);
    std::vector<std::string> argv{kPython, "-c", code};
    // Length of the command line so far: the interpreter, " -c " with its 4 characters, the code,
    // and 1 space before the next argument. With a five-digit port the code has 90 characters. The
    // filler then brings the total to exactly 200, and Python ignores it as an argument of the
    // script.
    const std::size_t used = std::string(kPython).size() + 4 + code.size() + 1;
    argv.push_back(std::string(200 - used, 'x'));
    test::BackgroundProcess foreign(argv);
    ASSERT_TRUE(test::wait_for_listener(port));
    const pid_t pid = only_listener(port);
    const auto command = stt::servers::process_command_line(pid);
    ASSERT_TRUE(command);
    // Guards the sum above: if the command line were read back in another form, the cut below
    // would be tested on the wrong text.
    ASSERT_EQ(command->size(), 200u) << *command;
    LocalSidecarManager manager(stt::SpeechBackend::SpeechRuntime, CountingSleeper().sleeper());

    const auto freed = manager.free_sidecar_port(port);

    ASSERT_FALSE(freed);
    // The ellipsis comes on top of the 120 characters kept, so 80 of the 200 are left out.
    EXPECT_EQ(freed.error(), refusal(port, pid, command->substr(0, 120) + "…"));
    EXPECT_FALSE(foreign.wait(100ms));
}

// The stand-in runtime's module name alone does not make it ours: only where it runs does.
TEST(PortFreeing, KnownModuleIsOursOnlyInsideTheDataDirectory) {
    test::TempHome home;
    const auto data_dir = core::app_data_dir();
    ASSERT_TRUE(data_dir);
    for (const bool inside : {false, true}) {
        SCOPED_TRACE(inside ? "inside" : "outside");
        const std::uint16_t port = free_port();
        // Set before the runtime is started, because a child gets its copy of the environment at
        // that moment.
        home.set_env("SPEECH_RUNTIME_PORT", std::to_string(port));
        // Each round has its own port and a folder named after it. The command line is the same in
        // both, so the location is the one thing that can decide the outcome.
        const auto root = testing::lay_out_stand_in_runtime(
            (inside ? *data_dir / "orphan" : home.root() / "elsewhere") / std::to_string(port));
        test::BackgroundProcess runtime = stand_in_in(root);
        ASSERT_TRUE(test::wait_for_listener(port));
        const pid_t pid = only_listener(port);
        test::LogCapture logs;
        CountingSleeper sleeper;
        LocalSidecarManager manager(stt::SpeechBackend::SpeechRuntime, sleeper.sleeper());

        const auto freed = manager.free_sidecar_port(port);

        if (inside) {
            EXPECT_TRUE(freed) << freed.error();
            EXPECT_TRUE(logs.contains(
                fmt::format("Stopping orphaned Wim Dax sidecar on port {} (pid {})", port, pid)));
            // The log line alone would not prove it, so the process itself is awaited and the port
            // is looked at again.
            EXPECT_TRUE(runtime.wait(10s)) << "stopped";
            EXPECT_TRUE(stt::servers::list_port_listeners(port).empty());
        } else {
            ASSERT_FALSE(freed);
            // The outsider is refused with its full command line, although the module name is one
            // we know.
            EXPECT_EQ(freed.error(), refusal(port, pid, "/usr/bin/python3 -m runtime.app"));
            EXPECT_FALSE(runtime.wait(200ms)) << "keeps running";
        }
    }
}

TEST(PortFreeing, OrphanIgnoringTermIsKilledAfterTenLooksAtItsOwnPort) {
    test::TempHome home;
    const auto data_dir = core::app_data_dir();
    ASSERT_TRUE(data_dir);
    const std::uint16_t port = free_port();
    home.set_env("SPEECH_RUNTIME_PORT", std::to_string(port));
    home.set_env("STAND_IN_IGNORE_TERM", "1");
    test::BackgroundProcess runtime =
        stand_in_in(testing::lay_out_stand_in_runtime(*data_dir / "stubborn"));
    ASSERT_TRUE(test::wait_for_listener(port));
    CountingSleeper sleeper;
    LocalSidecarManager manager(stt::SpeechBackend::SpeechRuntime, sleeper.sleeper());

    const auto freed = manager.free_sidecar_port(port);

    EXPECT_TRUE(freed) << freed.error();
    EXPECT_EQ(runtime.wait(10s), -1) << "ended by KILL";
    // The lower bound shows that the orphan got its full time to leave before the kill. The upper
    // bound leaves room for further looks after the kill but catches a loop that goes on for too
    // long.
    EXPECT_GE(sleeper.sleeps, 10) << "ten looks before the kill";
    EXPECT_LE(sleeper.sleeps, 20);
    EXPECT_TRUE(stt::servers::list_port_listeners(port).empty());
}

}  // namespace
}  // namespace wim_dax::tts::sidecar
