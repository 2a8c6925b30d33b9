#include "app/test_bridge/bridge_client.h"

#include <boost/asio/connect.hpp>
#include <boost/beast/http.hpp>

namespace http = boost::beast::http;

namespace wim_dax::test {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;

BridgeClient::BridgeClient(std::uint16_t port, const std::string& origin, const std::string& path) {
    beast::error_code error;
    ws_.next_layer().connect({net::ip::make_address("127.0.0.1"), port}, error);
    if (error) {
        return;
    }
    // The decorator edits the handshake request as it is built, so it must be set before
    // handshake() is called.
    ws_.set_option(websocket::stream_base::decorator([origin](websocket::request_type& request) {
        if (!origin.empty()) {
            request.set(beast::http::field::origin, origin);
        }
    }));
    ws_.handshake("127.0.0.1:" + std::to_string(port), path, error);
    open_ = !error;
}

int upgrade_status(std::uint16_t port, const std::string& origin, const std::string& path) {
    net::io_context io;
    net::ip::tcp::socket socket(io);
    beast::error_code error;
    socket.connect({net::ip::make_address("127.0.0.1"), port}, error);
    http::request<http::empty_body> request{http::verb::get, path, 11};
    request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    request.set(http::field::connection, "Upgrade");
    request.set(http::field::upgrade, "websocket");
    request.set(http::field::sec_websocket_version, "13");
    request.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
    if (!origin.empty()) {
        request.set(http::field::origin, origin);
    }
    // Only the last error is looked at: after a failed connect the write and the read fail too,
    // and the result is 0.
    http::write(socket, request, error);
    beast::flat_buffer buffer;
    http::response_parser<http::empty_body> response;
    response.skip(true);
    http::read_header(socket, buffer, response, error);
    return error ? 0 : static_cast<int>(response.get().result_int());
}

void BridgeClient::send(const nlohmann::json& message) {
    beast::error_code error;
    ws_.text(true);
    ws_.write(net::buffer(message.dump()), error);
}

// Ends in one of four ways: a message, a close code, timed_out, or an entirely empty result for
// any other read error.
BridgeReceived BridgeClient::receive(std::chrono::milliseconds limit) {
    // A read that outlives its limit stays pending for the next call: cancelling it would
    // leave the WebSocket stream failed for good.
    if (!reading_) {
        reading_ = true;
        read_done_ = false;
        // The handler and the buffer belong to the object, not to this call, because the read may
        // finish during a later receive().
        ws_.async_read(buffer_, [this](beast::error_code got, std::size_t) {
            read_error_ = got;
            read_done_ = true;
        });
    }
    // Once a read has completed, the context has run out of work and counts as stopped; without
    // restart() the next run_for() would return at once and look like a timeout.
    io_.restart();
    io_.run_for(limit);
    if (!read_done_) {
        return {.timed_out = true};
    }
    reading_ = false;
    if (read_error_ == websocket::error::closed) {
        return {.close_code = static_cast<int>(ws_.reason().code)};
    }
    if (read_error_) {
        return {};
    }
    auto text = beast::buffers_to_string(buffer_.data());
    // async_read appends to the buffer, so a message left here would be joined to the front of the
    // next one.
    buffer_.consume(buffer_.size());
    // Text that is not JSON does not throw: the message is then a discarded value, and the text
    // still holds what came.
    auto message = nlohmann::json::parse(text, nullptr, false);
    return {.message = std::move(message), .text = std::move(text)};
}

}  // namespace wim_dax::test
