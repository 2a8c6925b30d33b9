#pragma once

// The running application as the rest of the program reaches it: its shared state, its main
// thread, its windows and its events. Threads and tasks keep it alive through an AppHandle.
//
// The main thread runs the event loop, and GTK's windows and web views are touched only there
// (the window host says which of its calls any thread may make); others reach it through
// run_on_main_thread. Page commands run on the task runtime's workers, long ones on command
// threads. A closure waiting in the loop's queue holds the application weakly. The state is
// released after shutdown_app, which stops the services' threads first.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "platform/bridge/event_sink.h"
#include "platform/shell/app_context.h"
#include "platform/shell/command_authority.h"
#include "platform/shell/command_handler.h"
#include "platform/shell/event_hub.h"
#include "platform/shell/event_loop.h"
#include "platform/shell/state_registry.h"
#include "platform/shell/window_host.h"

namespace wim_dax::shell {

class App;
using AppHandle = std::shared_ptr<App>;

class App : public std::enable_shared_from_this<App> {
public:
    struct Parts {
        AppContext context;
        std::shared_ptr<EventLoop> loop;
        std::shared_ptr<WindowHost> windows;
        std::shared_ptr<platform::EventSink> events;
        CommandHandler commands;
    };

    // Without windows or events given, the application has none: events reach nobody.
    static AppHandle create(Parts parts);

    // Another handle on this application, for a thread or task to keep.
    AppHandle handle() { return shared_from_this(); }

    const AppContext& context() const { return parts_.context; }

    template <typename T>
    bool manage(std::shared_ptr<T> value) {
        return state_.manage(std::move(value));
    }
    template <typename T>
    std::shared_ptr<T> try_state() const {
        return state_.try_get<T>();
    }
    StateRegistry& state() { return state_; }

    // Runs `task` on the main thread, later; fails once the event loop has ended.
    std::expected<void, std::string> run_on_main_thread(std::function<void()> task);

    // Asks the application to end with `code`.
    void exit(int code);

    // Runs one command of a page through the command handler.
    CommandResult invoke(const CommandInvocation& invocation) const;

    // The capabilities granted to pages; the bridge asks it before running a command.
    CommandAuthority& authority() { return *parts_.context.authority; }

    WindowHost& windows() { return *parts_.windows; }
    // Events reach the program's listeners first, then every window.
    platform::EventSink& events() { return *events_; }
    // The same sink, for parts that keep it.
    std::shared_ptr<platform::EventSink> event_sink() { return events_; }
    void listen(std::string event, EventListener listener) {
        events_->listen(std::move(event), std::move(listener));
    }
    EventLoop& loop() { return *parts_.loop; }

private:
    explicit App(Parts parts);

    Parts parts_;
    std::shared_ptr<EventHub> events_;
    StateRegistry state_;
};

}  // namespace wim_dax::shell
