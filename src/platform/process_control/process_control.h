#pragma once

// The pages' control over the application's own process: ending it, or starting it again.

#include <atomic>
#include <expected>
#include <functional>
#include <string>

namespace wim_dax::process_control {

class ProcessControl {
public:
    virtual ~ProcessControl() = default;
    virtual void exit(int code) = 0;
    virtual std::expected<void, std::string> restart() = 0;
};

// Ends the application through `request_exit`, in its ordered shutdown; a restart ends it the
// same way and marks the process to run again, which `exec_if_restarting` then does.
class ShellProcessControl final : public ProcessControl {
public:
    explicit ShellProcessControl(std::function<void(int)> request_exit)
        : request_exit_(std::move(request_exit)) {}

    void exit(int code) override { request_exit_(code); }
    std::expected<void, std::string> restart() override;

private:
    std::function<void(int)> request_exit_;
};

// After the shutdown: when a restart was asked for, replaces this process with the same
// executable and arguments. Returns only when that failed, with the reason.
std::expected<void, std::string> exec_if_restarting();

}  // namespace wim_dax::process_control
