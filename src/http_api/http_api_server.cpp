#include "http_api/http_api_server.h"

#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include "platform/logging/log.h"
#include "platform/threads/thread.h"

namespace wim_dax::http_api {
namespace {

constexpr const char* kLogTarget = "http_api";

void emit_status(platform::EventSink& events, std::optional<std::uint16_t> port) {
    const nlohmann::json status{{"running", port.has_value()},
                                {"port", port ? nlohmann::json(*port) : nlohmann::json(nullptr)}};
    (void)events.emit("http-api-status", status);
}

}  // namespace

struct HttpApiServerSlot::Running {
    std::uint16_t port = 0;
    httplib::Server server;
    std::atomic<bool> listener_ended = false;
    threads::Thread thread;

    // The server's stop() does nothing before its listener runs, and the join would then wait
    // for ever: a stop may come only after this.
    void wait_until_listening() const {
        while (!server.is_running() && !listener_ended) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    ~Running() {
        server.stop();
        if (thread.joinable()) {
            thread.join();
        }
    }
};

HttpApiServerSlot::HttpApiServerSlot(platform::EventSink& events) : events_(events) {}

HttpApiServerSlot::~HttpApiServerSlot() = default;

std::optional<std::uint16_t> HttpApiServerSlot::running_port() const {
    std::lock_guard lock(mutex_);
    if (!running_) {
        return std::nullopt;
    }
    return running_->port;
}

std::expected<void, std::string> start_server(HttpApiServerSlot& slot, std::uint16_t port) {
    std::unique_lock lock(slot.mutex_);
    if (slot.running_ && slot.running_->port == port) {
        return {};
    }
    slot.running_.reset();
    const std::string address = "127.0.0.1:" + std::to_string(port);
    auto running = std::make_unique<HttpApiServerSlot::Running>();
    running->port = port;
    if (!running->server.bind_to_port("127.0.0.1", port)) {
        const std::string reason = std::error_code(errno, std::system_category()).message();
        log::error(kLogTarget, "http_api: failed to bind {}: {}", address, reason);
        return std::unexpected(reason);
    }
    auto thread = threads::spawn({.name = "http-api"}, [running = running.get()] {
        running->server.listen_after_bind();
        running->listener_ended = true;
    });
    if (!thread) {
        log::error(kLogTarget, "http_api: failed to bind {}: {}", address, thread.error());
        return std::unexpected(thread.error());
    }
    running->thread = std::move(*thread);
    running->wait_until_listening();
    slot.running_ = std::move(running);
    lock.unlock();
    log::info(kLogTarget, "http_api: listening on {}", address);
    emit_status(slot.events_, port);
    return {};
}

void stop_server(HttpApiServerSlot& slot) {
    std::unique_ptr<HttpApiServerSlot::Running> running;
    {
        std::lock_guard lock(slot.mutex_);
        running = std::move(slot.running_);
    }
    if (!running) {
        return;
    }
    const auto port = running->port;
    running.reset();
    log::info(kLogTarget, "http_api: stopped (was on port {})", port);
    emit_status(slot.events_, std::nullopt);
}

}  // namespace wim_dax::http_api
