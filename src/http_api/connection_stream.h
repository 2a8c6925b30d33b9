#pragma once

// One connection's bytes as the HTTP library reads them: first what was received before the
// request was handed to a worker, then the socket. Every read waits at most the per-read
// timeout and never past the request's own deadline, and the bytes from the socket must keep
// the least pace (see `ReadPace`), so a client that trickles its body cannot hold a worker
// for longer than a window or two. Each write waits at most the write timeout, and
// never past the answer's deadline when it has one.

#include <httplib.h>

#include <chrono>
#include <string>

#include "http_api/read_pace.h"

namespace wim_dax::http_api {

class ConnectionStream final : public httplib::Stream {
public:
    ConnectionStream(int socket, std::string received, std::chrono::milliseconds read_timeout,
                     std::chrono::steady_clock::time_point read_deadline,
                     std::chrono::steady_clock::time_point write_deadline =
                         std::chrono::steady_clock::time_point::max());

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return socket_; }

    // Bytes received but not read: the start of the connection's next request.
    std::string take_unread();

private:
    bool wait_for(short events, std::chrono::steady_clock::time_point until) const;

    int socket_;
    std::string buffer_;
    std::size_t offset_ = 0;
    std::chrono::milliseconds read_timeout_;
    std::chrono::steady_clock::time_point read_deadline_;
    std::chrono::steady_clock::time_point write_deadline_;
    mutable ReadPace pace_;  // judged as the library asks whether it may read
};

}  // namespace wim_dax::http_api
