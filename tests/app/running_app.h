#pragma once

#include <future>
#include <thread>

#include "platform/shell/app.h"

namespace wim_dax::test {

// A headless application whose event loop runs on a thread of its own, for the code that posts
// work to the main thread.
class RunningApp {
public:
    RunningApp() : app_(shell::App::create({})) {
        loop_ = std::thread([app = app_] {
            (void)app->loop().run([]() -> std::expected<void, std::string> { return {}; },
                                  [](shell::RunEvent&) {});
        });
    }
    ~RunningApp() {
        app_->exit(0);
        loop_.join();
        app_->state().clear();
    }

    const shell::AppHandle& app() const { return app_; }

    // Waits until everything posted so far has run.
    void drain() {
        std::promise<void> done;
        auto finished = done.get_future();
        if (app_->run_on_main_thread([&done] { done.set_value(); })) {
            finished.wait();
        }
    }

private:
    shell::AppHandle app_;
    std::thread loop_;
};

}  // namespace wim_dax::test
