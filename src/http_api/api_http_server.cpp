#include "http_api/api_http_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <utility>

#include "http_api/connection_stream.h"
#include "http_api/request_dispatch.h"
#include "http_api/request_slots.h"

namespace wim_dax::http_api {
namespace {

// Whole headers waiting for a free worker; past this a connection is refused at once.
constexpr std::size_t kQueuedRequestLimit = 64;

// What the library's accept loop hands its connections to. Taking one only gives it to the
// gate, so that runs on the loop's own thread and nothing queues here; the loop's end, on
// an error or on stop(), closes the gate.
class ListenerQueue final : public httplib::TaskQueue {
public:
    explicit ListenerQueue(std::function<void()> on_end) : on_end_(std::move(on_end)) {}

    void enqueue(std::function<void()> task) override { task(); }
    void shutdown() override { on_end_(); }

private:
    std::function<void()> on_end_;
};

}  // namespace

// The threads beyond the guarded slots serve the clients that showed no token; the slots'
// share stays for token holders.
ApiHttpServer::ApiHttpServer(std::size_t worker_threads)
    : pool_(worker_threads, kQueuedRequestLimit,
            worker_threads > kMaxRequestsAtOnce ? worker_threads - kMaxRequestsAtOnce : 1,
            std::min(kStreamingRequestsAtOnce, kMaxRequestsAtOnce / 2)) {
    new_task_queue = [this] {
        return new ListenerQueue([this] {
            listener_error_ = errno;  // what the failed accept left, before the gate's calls
            close_gate();
        });
    };
}

ApiHttpServer::~ApiHttpServer() {
    close_gate();
}

std::expected<void, std::string> ApiHttpServer::open_gate(HeaderGate::JudgeHeader judge) {
    auto gate = HeaderGate::open(
        [this](int socket, std::string received, bool shows, bool streamed) {
            hand_to_worker(socket, std::move(received), shows, streamed);
        },
        std::move(judge));
    if (!gate) {
        return std::unexpected(gate.error());
    }
    gate_ = std::move(*gate);
    return {};
}

void ApiHttpServer::close_gate() {
    if (gate_) {
        gate_->close();
    }
}

// A connection just accepted goes to the gate.
bool ApiHttpServer::process_and_close_socket(socket_t sock) {
    gate_->admit(sock, {});
    return true;
}

void ApiHttpServer::hand_to_worker(int socket, std::string received, bool shows_token,
                                   bool streamed) {
    const Lane lane = streamed ? Lane::Streaming : shows_token ? Lane::TokenHolder : Lane::Other;
    const bool queued = pool_.try_enqueue(
        [this, socket, received = std::move(received), shows_token]() mutable {
            serve(socket, std::move(received), shows_token);
        },
        lane);
    if (!queued) {
        send_refusal(
            socket,
            {.status = 503, .reason = "Service Unavailable", .message = std::string(kBusyMessage)});
        ::close(socket);
    }
}

void ApiHttpServer::serve(int socket, std::string received, bool shows_token) {
    const auto now = std::chrono::steady_clock::now();
    ConnectionStream stream(socket, std::move(received), std::chrono::seconds(read_timeout_sec_),
                            now + kRequestReadDeadline,
                            shows_token ? std::chrono::steady_clock::time_point::max()
                                        : now + kTokenlessAnswerDeadline);
    bool client_closes = false;
    const bool answered = process_request(stream, false, client_closes, nullptr);
    const bool reusable = take_connection_reuse();
    if (answered && reusable && !client_closes) {
        gate_->admit(socket, stream.take_unread(), shows_token);
        return;
    }
    ::shutdown(socket, SHUT_WR);
    ::close(socket);
}

}  // namespace wim_dax::http_api
