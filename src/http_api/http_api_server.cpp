#include "http_api/http_api_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "http_api/api_http_server.h"
#include "http_api/request_dispatch.h"
#include "http_api/request_slots.h"
#include "http_api/token_guard.h"
#include "platform/log/log.h"
#include "platform/threads/thread.h"

namespace wim_dax::http_api {
namespace {

constexpr const char* kLogTarget = "http_api";
// Connections the gate has no place for wait here rather than be refused by the system; it
// is cut to the system's own limit.
constexpr int kListenBacklog = 65535;
// More threads than requests handled at once, so that the one refused is refused at once.
constexpr std::size_t kWorkerThreads = 2 * kMaxRequestsAtOnce;

void emit_status(platform::EventSink& events, bool running, std::optional<std::uint16_t> port,
                 std::optional<std::string> error) {
    const nlohmann::ordered_json status{
        {"running", running},
        {"port", port ? nlohmann::ordered_json(*port) : nlohmann::ordered_json(nullptr)},
        {"error", error ? nlohmann::ordered_json(*error) : nlohmann::ordered_json(nullptr)}};
    (void)events.emit("http-api-status", status);
}

std::string system_error_text(int code) {
    return std::error_code(code, std::system_category()).message();
}

// The gate waits for the body only of a request the dispatch would go on to read; one it
// refuses from its header is handed over at once, to be refused without waiting for a body.
HeaderGate::HeaderJudgement judge_at_gate(std::string_view header, RouteState& state) {
    const bool shows_token = header_shows_cached_token(header, state);
    return {.shows_token = shows_token,
            .body_wanted = shows_token && dispatch_reads_body(header, state)};
}

}  // namespace

struct HttpApiServerSlot::Running {
    std::uint16_t port = 0;
    RequestSlots slots;
    ApiHttpServer server{kWorkerThreads};
    int listener = -1;
    std::atomic<bool> stopping = false;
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
        stopping = true;
        slots.close();
        server.close_gate();
        server.stop();
        if (thread.joinable()) {
            thread.join();
        }
    }
};

namespace {

std::unique_ptr<HttpApiServerSlot::Running> make_server(RouteState& state, std::uint16_t port) {
    auto running = std::make_unique<HttpApiServerSlot::Running>();
    running->port = port;
    // Small answers leave at once instead of waiting for the client's delayed acknowledgement.
    running->server.set_tcp_nodelay(true);
    running->server.set_socket_options([raw = running.get()](int socket) {
        const int on = 1;
        (void)setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        raw->listener = socket;
    });
    install_dispatch(running->server, state, running->slots);
    return running;
}

// The header gate, then the listener. The library listens with a short queue of its own; a
// second listen() sets ours.
std::expected<void, std::string> bind_listener(HttpApiServerSlot::Running& running,
                                               RouteState& state) {
    if (auto gate = running.server.open_gate(
            [&state](std::string_view header) { return judge_at_gate(header, state); });
        !gate) {
        return gate;
    }
    if (!running.server.bind_to_port("127.0.0.1", running.port)) {
        return std::unexpected(system_error_text(errno));
    }
    if (::listen(running.listener, kListenBacklog) != 0) {
        return std::unexpected(system_error_text(errno));
    }
    return {};
}

void serve(platform::EventSink& events, HttpApiServerSlot::Running& running) {
    const bool clean = running.server.listen_after_bind();
    const int code = running.server.listener_error();
    running.listener_ended = true;
    if (clean || running.stopping) {
        return;
    }
    const std::string reason = code != 0 ? system_error_text(code) : "the listener closed";
    log::warn(kLogTarget, "http_api: server task exited: {}", reason);
    emit_status(events, false, running.port, reason);
}

}  // namespace

HttpApiServerSlot::HttpApiServerSlot(platform::EventSink& events, RouteState state)
    : events_(events), state_(state) {}

HttpApiServerSlot::~HttpApiServerSlot() = default;

std::optional<std::uint16_t> HttpApiServerSlot::running_port() const {
    std::lock_guard lock(mutex_);
    if (!running_) {
        return std::nullopt;
    }
    return running_->port;
}

void start_server(HttpApiServerSlot& slot, std::uint16_t port) {
    // Before the lock: the secret store may be slow to answer.
    cache_token_ahead(slot.state_);
    std::lock_guard lock(slot.mutex_);
    // A server whose listener failed is replaced, as after a failed start.
    if (slot.running_ && slot.running_->port == port && !slot.running_->listener_ended) {
        return;
    }
    slot.running_.reset();
    const std::string address = "127.0.0.1:" + std::to_string(port);
    auto running = make_server(slot.state_, port);
    auto bound = bind_listener(*running, slot.state_);
    std::expected<threads::Thread, std::string> thread = std::unexpected(std::string());
    if (bound) {
        thread =
            threads::spawn({.name = "http-api"},
                           [&events = slot.events_, raw = running.get()] { serve(events, *raw); });
        if (!thread) {
            bound = std::unexpected(thread.error());
        }
    }
    if (!bound) {
        log::warn(kLogTarget, "http_api: failed to bind {}: {}", address, bound.error());
        emit_status(slot.events_, false, port, bound.error());
        return;
    }
    running->thread = std::move(*thread);
    running->wait_until_listening();
    slot.running_ = std::move(running);
    log::info(kLogTarget, "http_api: listening on {}", address);
    emit_status(slot.events_, true, port, std::nullopt);
}

void stop_server(HttpApiServerSlot& slot) {
    std::lock_guard lock(slot.mutex_);
    if (!slot.running_) {
        return;
    }
    const auto port = slot.running_->port;
    slot.running_.reset();
    log::info(kLogTarget, "http_api: stopped (was on port {})", port);
    emit_status(slot.events_, false, std::nullopt, std::nullopt);
}

}  // namespace wim_dax::http_api
