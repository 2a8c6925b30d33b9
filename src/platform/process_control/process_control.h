#pragma once

// The pages' control over the application's own process: ending it, or starting it again.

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

// Ends the application through `request_exit`; a restart needs the desktop shell.
class HeadlessProcessControl final : public ProcessControl {
public:
    explicit HeadlessProcessControl(std::function<void(int)> request_exit)
        : request_exit_(std::move(request_exit)) {}

    void exit(int code) override { request_exit_(code); }
    std::expected<void, std::string> restart() override {
        return std::unexpected(
            std::string("The application cannot restart itself without a desktop shell."));
    }

private:
    std::function<void(int)> request_exit_;
};

}  // namespace wim_dax::process_control
