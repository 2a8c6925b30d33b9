#pragma once

// The desktop shell's event loop: GTK's main loop on the main thread. Closures posted from
// any thread run on it.

#include <chrono>
#include <mutex>

#include "platform/shell/event_loop.h"

namespace wim_dax::gtk {

// Opens the display for GTK on the main thread, which it marks as such; false when there is
// none (the shell then runs headless).
bool open_display();

class GtkEventLoop final : public shell::EventLoop {
public:
    std::expected<int, std::string> run(shell::StartHook on_start,
                                        shell::RunEventHandler on_event) override;
    std::expected<void, std::string> post(std::function<void()> task) override;
    void request_exit(int code) override;

    // Runs `task` on the main thread after `delay`, without holding the loop meanwhile.
    void post_after(std::chrono::milliseconds delay, std::function<void()> task);

private:
    void handle_exit_request(int code);

    std::mutex mutex_;
    bool ended_ = false;
    shell::RunEventHandler on_event_;
    int exit_code_ = 0;
};

}  // namespace wim_dax::gtk
