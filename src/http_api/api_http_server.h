#pragma once

// The HTTP server of the local API: the library's parser and router over connections that
// reach a worker only once their request header is whole, with a small body or the start of a
// larger one (see `HeaderGate`), each request's reading bounded by one deadline and the least
// pace, and a connection kept for another request only when the last one was read to its end.
// The library's accept loop hands each connection to the gate on its own thread; the gate and
// the workers are ours and outlive that loop, and the gate closes when the loop ends, however
// it ends.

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
// Requests whose body the worker reads as it comes take at most this many threads at once,
// and so at most this many request slots: the rest stay for requests that came whole.
inline constexpr std::size_t kStreamingRequestsAtOnce = 8;
// From a whole header to the last byte of the answer, for a request that did not show the
// token: its answers are short, and a client that does not read them holds no thread longer.
inline constexpr std::chrono::seconds kTokenlessAnswerDeadline{1};

class ApiHttpServer final : public httplib::Server {
public:
    explicit ApiHttpServer(std::size_t worker_threads);
    ~ApiHttpServer() override;

    // Before listening: the gate that holds connections until their header is whole.
    std::expected<void, std::string> open_gate(HeaderGate::JudgeHeader judge);
    // Closes the connections that wait for their header; call before stop().
    void close_gate();
    // The errno the accept loop ended with; it tells why only when the loop failed.
    int listener_error() const { return listener_error_; }

private:
    bool process_and_close_socket(socket_t sock) override;
    void hand_to_worker(int socket, std::string received, bool shows_token, bool streamed);
    void serve(int socket, std::string received, bool shows_token);

    std::atomic<int> listener_error_ = 0;
    std::unique_ptr<HeaderGate> gate_;
    WorkerPool pool_;  // before the gate goes: its workers give connections back to it
};

}  // namespace wim_dax::http_api
