#pragma once

// The HTTP server of the local API: the library's parser and router over connections that
// reach a worker only once their request header is whole (see `HeaderGate`), each request's
// reading bounded by one deadline, and a connection kept for another request only when the
// last one was read to its end.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>

#include "http_api/header_gate.h"
#include "http_api/worker_pool.h"

namespace wim_dax::http_api {

// From a whole header to the last byte of the body.
inline constexpr std::chrono::seconds kRequestReadDeadline{60};

class ApiHttpServer final : public httplib::Server {
public:
    explicit ApiHttpServer(std::size_t worker_threads);

    // Before listening: the gate that holds connections until their header is whole.
    std::expected<void, std::string> open_gate();
    // Closes the connections that wait for their header; call before stop().
    void close_gate();

private:
    bool process_and_close_socket(socket_t sock) override;
    void serve(int socket, std::string received);

    std::atomic<WorkerPool*> pool_ = nullptr;
    std::unique_ptr<HeaderGate> gate_;
};

}  // namespace wim_dax::http_api
