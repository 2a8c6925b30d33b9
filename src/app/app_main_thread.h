#pragma once

// The application's main thread as dictation and the overlay post to it; it does not keep
// the application alive.

#include <memory>

#include "actions/dictation/dictation_layers.h"
#include "platform/shell/app.h"

namespace wim_dax::app {

class AppMainThread final : public actions::dictation::MainThread {
public:
    explicit AppMainThread(std::weak_ptr<shell::App> app) : app_(std::move(app)) {}
    std::expected<void, std::string> post(std::function<void()> task) override {
        const auto app = app_.lock();
        if (!app)
            return std::unexpected("The application has ended.");
        return app->run_on_main_thread(std::move(task));
    }

private:
    std::weak_ptr<shell::App> app_;
};

}  // namespace wim_dax::app
