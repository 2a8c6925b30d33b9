#pragma once

// The serve loop on a loopback port of its own, with the options a test gives, stopped when the
// test ends.

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "ui/asset_server.h"

namespace wim_dax::test {

class ServedAssets {
public:
    explicit ServedAssets(ui::AssetServerOptions options) {
        auto bound = ui::bind_loopback_listener(0);
        if (!bound) {
            ADD_FAILURE() << bound.error();
            return;
        }
        port_ = bound->port;
        listener_fd_ = bound->socket.get();
        options.stop = &stop_;
        thread_ = std::thread(
            [this, options = std::move(options),
             socket = std::make_shared<posix::UniqueFd>(std::move(bound->socket))]() mutable {
                ui::serve_asset_request(std::move(*socket), port_, std::move(options));
            });
    }
    ~ServedAssets() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    ServedAssets(const ServedAssets&) = delete;
    ServedAssets& operator=(const ServedAssets&) = delete;

    std::uint16_t port() const { return port_; }
    int listener_fd() const { return listener_fd_; }

    httplib::Client client() const {
        using namespace std::chrono_literals;
        httplib::Client client("127.0.0.1", port_);
        client.set_connection_timeout(2s);
        client.set_read_timeout(5s);
        return client;
    }

private:
    std::uint16_t port_ = 0;
    int listener_fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace wim_dax::test
