#include "platform/shell/app.h"

#include "platform/shell/headless_event_loop.h"

namespace wim_dax::shell {
namespace {

// Without windows nobody listens: every event is delivered to no one.
class NoListeners final : public platform::EventSink {
public:
    std::expected<void, std::string> emit(std::string_view,
                                          const nlohmann::ordered_json&) override {
        return {};
    }
    std::expected<void, std::string> emit_to(std::string_view, std::string_view,
                                             const nlohmann::ordered_json&) override {
        return {};
    }
};

}  // namespace

AppHandle App::create(Parts parts) {
    if (!parts.loop) {
        parts.loop = std::make_shared<HeadlessEventLoop>();
    }
    if (!parts.windows) {
        parts.windows = std::make_shared<NoWindows>();
    }
    if (!parts.context.authority) {
        parts.context.authority = std::make_shared<CommandAuthority>();
    }
    if (!parts.events) {
        parts.events = std::make_shared<NoListeners>();
    }
    return AppHandle(new App(std::move(parts)));
}

App::App(Parts parts)
    : parts_(std::move(parts)), events_(std::make_shared<EventHub>(parts_.events)) {}

std::expected<void, std::string> App::run_on_main_thread(std::function<void()> task) {
    return parts_.loop->post(std::move(task));
}

CommandResult App::invoke(const CommandInvocation& invocation) const {
    if (!parts_.commands) {
        return std::unexpected("Unknown command: " + invocation.command);
    }
    return parts_.commands(invocation);
}

void App::exit(int code) {
    parts_.loop->request_exit(code);
}

}  // namespace wim_dax::shell
