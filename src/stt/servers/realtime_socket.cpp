/*
 * Offers blocking calls with time limits on top of Beast's asynchronous WebSocket. No thread runs
 * in the background: handlers execute only while connect, read, send or close drives the
 * io_context through run_until. A read that outlasts its time limit stays pending, and a later
 * call of any kind may complete it; the result waits in Connection until read collects it. The
 * object has no locking, so its calls must not overlap.
 */
#include "stt/servers/realtime_socket.h"

#include <optional>

#include <fmt/core.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace wim_dax::stt::servers {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr auto kCloseWait = std::chrono::seconds(1);
constexpr auto kSendWait = std::chrono::seconds(90);

struct UrlPieces {
    std::string host;
    std::string port;
    std::string target;
};

std::optional<UrlPieces> split_ws_url(std::string_view url) {
    constexpr std::string_view kScheme = "ws://";
    if (!url.starts_with(kScheme)) {
        return std::nullopt;
    }
    url.remove_prefix(kScheme.size());
    const auto slash = url.find('/');
    const std::string_view authority = url.substr(0, slash);
    const std::string target =
        slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
    const auto colon = authority.rfind(':');
    if (colon == std::string_view::npos) {
        return UrlPieces{std::string(authority), "80", target};
    }
    return UrlPieces{std::string(authority.substr(0, colon)),
                     std::string(authority.substr(colon + 1)), target};
}

}  // namespace

// Lives on the heap so that its address survives a move of RealtimeSocket; the pending read's
// handler holds a pointer to it.
struct RealtimeSocket::Connection {
    // Declared before the stream, which is built from it and must be destroyed first.
    asio::io_context io;
    websocket::stream<tcp::socket> ws{io};
    beast::flat_buffer buffer;
    bool reading = false;
    // Outcome of a finished read that has not been collected; its payload is still in `buffer`.
    std::optional<std::pair<beast::error_code, bool>> arrived;  // error, text frame

    // Runs handlers until `done` holds or the deadline passes; true when it holds.
    template <typename Done>
    bool run_until(Done done, Clock::time_point deadline) {
        // An io_context that ran out of work stays stopped, and would run no handler until
        // restarted.
        io.restart();
        while (!done()) {
            // Zero means that the deadline passed or no work is left; `done` is asked once more
            // for the final answer.
            if (Clock::now() >= deadline || io.run_one_until(deadline) == 0) {
                return done();
            }
        }
        return true;
    }

    void start_read() {
        // Beast allows one outstanding read per stream, and a new one must not append to a payload
        // that read has yet to take.
        if (reading || arrived) {
            return;
        }
        reading = true;
        ws.async_read(buffer, [this](beast::error_code error, std::size_t) {
            reading = false;
            arrived.emplace(error, ws.got_text());
        });
    }
};

RealtimeSocket::RealtimeSocket(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}
// Defaulted here and not in the header, because destroying the unique_ptr needs the complete
// Connection type.
RealtimeSocket::RealtimeSocket(RealtimeSocket&&) noexcept = default;
RealtimeSocket& RealtimeSocket::operator=(RealtimeSocket&&) noexcept = default;
RealtimeSocket::~RealtimeSocket() = default;

std::expected<RealtimeSocket, std::string> RealtimeSocket::connect(
    std::string_view url, std::chrono::milliseconds timeout) {
    const auto pieces = split_ws_url(url);
    if (!pieces) {
        return std::unexpected(fmt::format("unsupported URL {}", url));
    }
    auto connection = std::make_unique<Connection>();
    beast::error_code error;
    tcp::resolver resolver(connection->io);
    const auto endpoints = resolver.resolve(pieces->host, pieces->port, error);
    if (!error) {
        asio::connect(connection->ws.next_layer(), endpoints, error);
    }
    if (error) {
        return std::unexpected(error.message());
    }
    std::optional<beast::error_code> shaken;
    // `timeout` bounds this handshake; resolving and the TCP connection before it are synchronous.
    connection->ws.async_handshake(pieces->host + ":" + pieces->port, pieces->target,
                                   [&](beast::error_code result) { shaken = result; });
    if (!connection->run_until([&] { return shaken.has_value(); }, Clock::now() + timeout)) {
        return std::unexpected(std::string("the WebSocket handshake timed out"));
    }
    if (*shaken) {
        return std::unexpected(shaken->message());
    }
    return RealtimeSocket(std::move(connection));
}

std::expected<std::string, ReadError> RealtimeSocket::read(std::chrono::milliseconds timeout) {
    auto& c = *connection_;
    const auto deadline = Clock::now() + timeout;
    while (true) {
        c.start_read();
        // Timing out does not cancel the read, so short polls lose no message. The deadline is
        // fixed before the loop, and skipped binary messages do not extend it.
        if (!c.run_until([&] { return c.arrived.has_value(); }, deadline)) {
            return std::unexpected(ReadError{
                ReadFailure::TimedOut, fmt::format("no message within {} ms", timeout.count())});
        }
        const auto [error, text] = *std::exchange(c.arrived, std::nullopt);
        if (error == websocket::error::closed) {
            return std::unexpected(ReadError{ReadFailure::Closed, error.message()});
        }
        if (error) {
            return std::unexpected(ReadError{ReadFailure::Other, error.message()});
        }
        std::string message = beast::buffers_to_string(c.buffer.data());
        // Without this the next message would be appended to the current one. Binary payloads are
        // discarded here too.
        c.buffer.consume(c.buffer.size());
        if (text) {
            return message;
        }
    }
}

std::expected<void, std::string> RealtimeSocket::send(std::string text) {
    auto& c = *connection_;
    std::optional<beast::error_code> written;
    c.ws.text(true);
    c.ws.async_write(asio::buffer(text),
                     [&](beast::error_code error, std::size_t) { written = error; });
    // Driving the io_context may also complete the pending read, whose message then stays in
    // `arrived` for the next read call.
    if (!c.run_until([&] { return written.has_value(); }, Clock::now() + kSendWait)) {
        return std::unexpected(std::string("the write timed out"));
    }
    if (*written) {
        return std::unexpected(written->message());
    }
    return {};
}

void RealtimeSocket::close() {
    auto& c = *connection_;
    bool closed = false;
    c.ws.async_close(websocket::close_reason{}, [&](beast::error_code) { closed = true; });
    // Waits briefly for the closing handshake, then returns whether or not it finished.
    c.run_until([&] { return closed; }, Clock::now() + kCloseWait);
}

}  // namespace wim_dax::stt::servers
