#pragma once

// An event loop that runs every posted task at once, on the posting thread.

#include "platform/shell/event_loop.h"

namespace wim_dax::test {

class InlineLoop final : public shell::EventLoop {
public:
    std::expected<int, std::string> run(shell::StartHook, shell::RunEventHandler) override {
        return 0;
    }
    std::expected<void, std::string> post(std::function<void()> task) override {
        task();
        return {};
    }
    void request_exit(int) override {}
};

}  // namespace wim_dax::test
