#pragma once

// A WebSocket client connection for the realtime recognition session: text messages out,
// text messages in with a time limit on every read, and a close frame at the end.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace wim_dax::stt::servers {

enum class ReadFailure { TimedOut, Closed, Other };

struct ReadError {
    ReadFailure kind = ReadFailure::Other;
    std::string message;
};

class RealtimeSocket {
public:
    // `url` is "ws://host:port/path?query"; the handshake must end within `timeout`.
    static std::expected<RealtimeSocket, std::string> connect(std::string_view url,
                                                              std::chrono::milliseconds timeout);

    RealtimeSocket(RealtimeSocket&&) noexcept;
    RealtimeSocket& operator=(RealtimeSocket&&) noexcept;
    ~RealtimeSocket();

    // The next text message; binary messages are skipped, control frames answered.
    std::expected<std::string, ReadError> read(std::chrono::milliseconds timeout);
    std::expected<void, std::string> send(std::string text);
    // A close frame without status code; errors are ignored.
    void close();

private:
    struct Connection;
    explicit RealtimeSocket(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> connection_;
};

}  // namespace wim_dax::stt::servers
