/*
 * Starts a private PulseAudio server inside a test home and takes it down again. The constructor
 * prepares folders and environment, spawns the daemon and polls it through pactl; a failure is not
 * thrown but left in failure_, which ready() tests. pid_ is positive only while there is a child
 * still to be reaped, and the failure paths and stop() set it back to -1. pactl names no server
 * itself, so it depends on the PULSE_SERVER value that the constructor sets after the spawn.
 */
#include "support/pulse_daemon.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace wim_dax::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kStartLimit = 60s;

// Keeps the last 2000 bytes, where the reason for a failure usually stands: a log of 5000 bytes is
// returned from offset 3000 on.
std::string read_tail(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    return all.size() > 2000 ? all.substr(all.size() - 2000) : all;
}

// With WNOHANG, waitpid gives 0 while the child runs and its pid once it has ended. That second
// answer also reaps the child, so it comes once, and the caller must then forget the pid because
// the system may reuse it.
bool exited(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

PulseDaemon::PulseDaemon(TempHome& home) {
    const auto runtime = home.runtime_dir() / "pulse";
    const auto state = home.state_dir() / "pulse";
    std::filesystem::create_directories(runtime);
    std::filesystem::create_directories(state);
    // auth-anonymous=1 below admits any client that can reach the socket, so this folder's mode
    // 0700 is what limits it to the owner.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const auto socket = runtime / "native";
    log_ = home.root() / "pulseaudio.log";
    home.set_env("PULSE_RUNTIME_PATH", runtime.string());
    home.set_env("PULSE_STATE_PATH", state.string());
    // Until the spawn has succeeded no server is named, so a failed start does not leave clients
    // using one from the inherited environment.
    home.unset_env("PULSE_SERVER");

    const std::vector<std::string> argv = {
        "pulseaudio",
        "-n",
        "--daemonize=no",
        "--exit-idle-time=-1",
        "--disallow-exit",
        "--use-pid-file=no",
        // Its own threads at a raised nice level, none real-time: on a loaded machine a
        // real-time thread of one test's daemon can hold a core that others need.
        "--realtime=no",
        "--log-target=stderr",
        "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket.string(),
        "--load=module-null-sink sink_name=test rate=48000 channels=2 "
        "sink_properties=\"device.description='Test Output'\"",
        "--load=module-null-sink sink_name=spare rate=48000 channels=2 "
        "sink_properties=\"device.description='Spare Output'\"",
        "--load=module-remap-source master=test.monitor source_name=mic channels=1 "
        "source_properties=\"device.description='Test Microphone'\"",
    };
    // These pointers lead into the strings of argv, which must stay unchanged until the spawn
    // returns.
    std::vector<char*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order they were added, so standard output is already the log when it
    // is duplicated here.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int spawned = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        pid_ = -1;
        failure_ = "pulseaudio could not be started (is it installed?)";
        return;
    }
    home.set_env("PULSE_SERVER", "unix:" + socket.string());

    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        // Looking for an exit first reports a daemon that died at once, instead of polling on
        // until the limit.
        if (exited(pid_)) {
            pid_ = -1;
            failure_ = "pulseaudio exited at start-up: " + read_tail(log_);
            return;
        }
        // The microphone is loaded last: once it is there, every device is.
        if (pactl({"get-source-mute", "mic"}).exit_code == 0) {
            return;
        }
        std::this_thread::sleep_for(20ms);
    }
    // Stopping before the log is read lets the tail include what the daemon writes on its way out.
    stop();
    failure_ = "pulseaudio did not answer within 10 s: " + read_tail(log_);
}

PulseDaemon::~PulseDaemon() {
    stop();
}

ProcessResult PulseDaemon::pactl(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"pactl"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv);
}

// May be called more than once, as when the destructor follows an explicit stop: the second call
// returns at the guard. The wait after SIGKILL can block without a limit of its own because that
// signal cannot be caught or ignored.
void PulseDaemon::stop() {
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (!exited(pid_)) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    pid_ = -1;
}

}  // namespace wim_dax::test
