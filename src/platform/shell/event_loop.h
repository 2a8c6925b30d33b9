#pragma once

// The shell's event loop on the main thread: it runs the start-up hook once, then delivers
// closures posted from any thread and the run events, until the application exits.

#include <expected>
#include <functional>
#include <string>

namespace wim_dax::shell {

enum class RunEventKind {
    Ready,          // the loop runs and start-up has finished
    ExitRequested,  // someone asked the application to end; the handler may hold it back
    Exit,           // the loop is about to end
    Reopen,         // the user opened the running application again
};

class RunEvent {
public:
    RunEvent(RunEventKind kind, int exit_code) : kind_(kind), exit_code_(exit_code) {}

    RunEventKind kind() const { return kind_; }
    int exit_code() const { return exit_code_; }

    // Holds an exit request back; the application goes on running.
    void prevent_exit() { exit_prevented_ = true; }
    bool exit_prevented() const { return exit_prevented_; }

private:
    RunEventKind kind_;
    int exit_code_;
    bool exit_prevented_ = false;
};

using RunEventHandler = std::function<void(RunEvent&)>;
using StartHook = std::function<std::expected<void, std::string>()>;

class EventLoop {
public:
    virtual ~EventLoop() = default;

    // Runs `on_start`, then events until the exit; returns the exit code, or the error of
    // `on_start` (nothing else runs then).
    virtual std::expected<int, std::string> run(StartHook on_start, RunEventHandler on_event) = 0;

    // Queues `task` for the loop's thread. Fails once the loop has ended.
    virtual std::expected<void, std::string> post(std::function<void()> task) = 0;

    // Asks the loop to end with `code` (an exit request the handler may hold back).
    virtual void request_exit(int code) = 0;
};

}  // namespace wim_dax::shell
