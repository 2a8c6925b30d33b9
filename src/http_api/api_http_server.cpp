#include "http_api/api_http_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include "http_api/connection_stream.h"
#include "http_api/request_dispatch.h"

namespace wim_dax::http_api {

ApiHttpServer::ApiHttpServer(std::size_t worker_threads) {
    new_task_queue = [this, worker_threads] {
        auto* pool = new WorkerPool(worker_threads);
        pool_ = pool;
        return pool;
    };
}

std::expected<void, std::string> ApiHttpServer::open_gate() {
    auto gate = HeaderGate::open([this](int socket, std::string received) {
        pool_.load()->enqueue([this, socket, received = std::move(received)]() mutable {
            serve(socket, std::move(received));
        });
    });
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

// A connection just accepted goes to the gate; this worker is free again at once.
bool ApiHttpServer::process_and_close_socket(socket_t sock) {
    gate_->admit(sock, {});
    return true;
}

void ApiHttpServer::serve(int socket, std::string received) {
    ConnectionStream stream(socket, std::move(received), std::chrono::seconds(read_timeout_sec_),
                            std::chrono::steady_clock::now() + kRequestReadDeadline);
    bool client_closes = false;
    const bool answered = process_request(stream, false, client_closes, nullptr);
    const bool reusable = take_connection_reuse();
    if (answered && reusable && !client_closes) {
        gate_->admit(socket, stream.take_unread());
        return;
    }
    ::shutdown(socket, SHUT_WR);
    ::close(socket);
}

}  // namespace wim_dax::http_api
