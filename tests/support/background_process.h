#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace wim_dax::test {

// How long a program asked to quit may take to be gone: a hang guard. The sanitiser's leak check
// at exit scans the whole heap, which on a loaded machine takes tens of seconds.
inline constexpr std::chrono::seconds kQuitWait{120};

// How long a test waits for a line the program logs on its way to the state under test: a hang
// guard. A sanitised program on a machine four times overloaded takes tens of seconds for what
// takes a few when it is quiet; a wait that is met returns at once.
inline constexpr std::chrono::seconds kLogWait{120};

// A program (looked up on PATH) running beside the test, standard input closed, its standard
// output and standard error collected together, in a process group of its own. A process still
// running when the object goes away is killed, and once it has ended, so is what it started.
class BackgroundProcess {
public:
    explicit BackgroundProcess(const std::vector<std::string>& argv);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    void send_signal(int signal_number) const;

    std::string output() const;
    // Waits until the output holds `text` at least `times` times.
    bool wait_for_output(std::string_view text, std::chrono::milliseconds timeout,
                         std::size_t times = 1) const;

    // The exit status; -1 when the program ended by a signal; none while it still runs.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    // How many times the output holds `text` so far.
    std::size_t occurrences(std::string_view text) const;

private:
    // Ends the group's leftovers and the reader once the program has ended.
    void finish_reading();

    pid_t pid_ = -1;
    std::optional<int> exit_code_;
    std::atomic<bool> closing_{false};
    std::thread reader_;
    mutable std::mutex mutex_;
    mutable std::condition_variable grew_;
    std::string output_;
};

// The line wim_dax logs once its start-up is done.
inline constexpr std::string_view kAppStartedLine = "Startup main window decision: ";

// Starts the application, waits until its start-up has logged `ready`, stops it with SIGTERM
// and waits for its end: the output and the exit status (-1 when it never became ready).
struct StartedProcessResult {
    bool ready = false;
    int exit_code = -1;
    std::string output;
};
StartedProcessResult run_until_ready(const std::vector<std::string>& argv, std::string_view ready);

struct SplitProcessResult {
    int exit_code = -1;  // -1 when the program could not start or ended by a signal
    std::string out;
    std::string err;
};

// Runs a program with `input` on its standard input and its two outputs kept apart.
SplitProcessResult run_process_split(const std::vector<std::string>& argv,
                                     std::string_view input = {});

}  // namespace wim_dax::test
