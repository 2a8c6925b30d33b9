// Every process a test starts dies with the test, also when the test itself is killed (ctest's
// timeout, a stopped CI run) and has no teardown to run. Before main, the test program marks its
// environment, which every program it starts inherits and hands on, and starts a sweeper that
// kills whatever carries the mark once the test program has ended. A process group would not do:
// browsers, D-Bus services and daemons leave it, and nobody is left to kill it.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/build_paths.h"

extern char** environ;

extern "C" {
// Named on the link line of every test program, so that this file is linked into each.
int wim_dax_leftover_sweep_anchor = 0;
}

namespace wim_dax::test {
namespace {

// Not named WIM_DAX_...: a test's home drops those, which set the program's behaviour.
constexpr const char* kMarkName = "LEFTOVER_SWEEP_MARK";

// The sweeper outside the test's session; false when it could not watch this process.
bool start_sweeper(const std::string& mark) {
    const std::string sweeper = WIM_DAX_LEFTOVER_SWEEPER;
    const std::string owner = std::to_string(::getpid());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Nothing of the test's: an output pipe it held would keep ctest waiting for its end.
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    char* argv[] = {const_cast<char*>(sweeper.c_str()), const_cast<char*>(owner.c_str()),
                    const_cast<char*>(mark.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A program started by a test that links this kit keeps the test's mark: the test's sweeper
// takes what it starts. A copy of a test program run outside a build tree has no sweeper.
void mark_and_sweep() {
    if (std::getenv(kMarkName) != nullptr || !build_root_if_any()) {
        return;
    }
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const std::string value =
        std::to_string(::getpid()) + "-" + std::to_string(std::chrono::nanoseconds(now).count());
    ::setenv(kMarkName, value.c_str(), 1);
    if (!start_sweeper(std::string(kMarkName) + "=" + value)) {
        std::fprintf(stderr,
                     "The leftover sweeper did not start: processes this test starts may "
                     "outlive it if it is killed.\n");
    }
}

[[maybe_unused]] const bool swept = (mark_and_sweep(), true);

}  // namespace
}  // namespace wim_dax::test
