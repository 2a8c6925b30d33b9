/*
 * Serves one client on a thread of its own: it accepts the connection, completes the WebSocket
 * upgrade, then loops over reading a message, recording it and writing the scripted replies. The
 * constructor binds the port before the thread starts, so the address can be asked for as soon as
 * the object exists. The serving thread and the test share the recordings and the peer's
 * descriptor under one mutex, and the accessors return copies, so a test may look while the
 * session still runs. Destruction wakes the thread out of a blocking accept or read and joins it.
 */
#pragma once

// A realtime recognition server on 127.0.0.1 speaking the WebSocket protocol: it sends scripted
// events when a client connects, after the first append and after the commit, and keeps every
// message and every appended sample.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "stt/engines/sense_voice/base64.h"

namespace wim_dax::stt::servers::testing {

struct RealtimeScript {
    std::vector<std::string> on_connect{R"({"type":"session.created"})"};
    std::vector<std::string> on_first_append;
    std::vector<std::string> on_commit{
        R"({"type":"conversation.item.input_audio_transcription.completed","transcript":"final words"})"};
};

class FakeRealtimeServer {
public:
    explicit FakeRealtimeServer(RealtimeScript script)
        : script_(std::move(script)),
          acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
        // Started in the body, when every member is initialised, including those declared after
        // thread_ that serve() uses.
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeRealtimeServer() {
        {
            std::lock_guard lock(mutex_);
            // Set under the same lock in which serve() stores peer_. Either the descriptor is
            // already there and is shut down here, or serve() sees the flag after its accept and
            // returns; without the shared lock the thread could enter a read nobody ends.
            stopping_ = true;
            if (peer_ >= 0) {
                ::shutdown(peer_, SHUT_RDWR);
            }
        }
        boost::system::error_code ignored;
        // cancel() ends asynchronous operations only, while serve() waits in a synchronous accept,
        // hence the shutdown of the listening descriptor as well.
        acceptor_.cancel(ignored);
        ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
        thread_.join();
    }

    std::string endpoint() const {
        return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port());
    }
    std::vector<std::int16_t> samples() const {
        std::lock_guard lock(mutex_);
        return samples_;
    }
    std::vector<nlohmann::json> messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    std::string target() const {
        std::lock_guard lock(mutex_);
        return target_;
    }
    // Whether the client closed the socket with a close frame. The server reads that frame on
    // its own thread, after the client's call has returned, so this waits for it a while.
    bool closed_by_client(std::chrono::milliseconds wait = std::chrono::seconds(5)) const {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (!closed_by_client_ && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return closed_by_client_;
    }
    std::size_t appends() const {
        std::size_t count = 0;
        for (const auto& message : messages()) {
            // The comparison adds 0 or 1; a message without a type counts as 0.
            count += message.value("type", "") == "input_audio_buffer.append";
        }
        return count;
    }

private:
    void serve() {
        namespace beast = boost::beast;
        boost::system::error_code error;
        boost::asio::ip::tcp::socket socket(io_);
        acceptor_.accept(socket, error);
        if (error) {
            return;
        }
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
            peer_ = socket.native_handle();
        }
        beast::flat_buffer buffer;
        beast::http::request<beast::http::string_body> request;
        beast::http::read(socket, buffer, request, error);
        // Moving the socket keeps its descriptor, so peer_ still names the connection.
        beast::websocket::stream<boost::asio::ip::tcp::socket> ws(std::move(socket));
        ws.accept(request, error);
        if (error) {
            return;
        }
        {
            std::lock_guard lock(mutex_);
            target_ = std::string(request.target());
        }
        // Sent after the target is stored, so a client that has seen the first event can rely on
        // target().
        send_all(ws, script_.on_connect);
        bool first_append = true;
        while (true) {
            beast::flat_buffer frame;
            ws.read(frame, error);
            if (error) {
                // A read reports this error only after a close frame; a connection that just drops
                // gives another error and leaves the flag false.
                closed_by_client_ = error == beast::websocket::error::closed;
                return;
            }
            const auto message = nlohmann::json::parse(beast::buffers_to_string(frame.data()));
            // Recorded before the reply goes out, so a test that has received the reply finds the
            // message that caused it.
            record(message);
            const std::string type = message.value("type", "");
            // The exchange runs only for appends, so other messages before the first append do not
            // use up its reply.
            if (type == "input_audio_buffer.append" && std::exchange(first_append, false)) {
                send_all(ws, script_.on_first_append);
            } else if (type == "input_audio_buffer.commit") {
                send_all(ws, script_.on_commit);
            }
        }
    }

    template <typename Socket>
    static void send_all(Socket& ws, const std::vector<std::string>& frames) {
        for (const auto& frame : frames) {
            boost::system::error_code error;
            ws.text(true);
            // A write error is dropped here; the next read in serve() meets the broken connection
            // and ends the session.
            ws.write(boost::asio::buffer(frame), error);
        }
    }

    void record(const nlohmann::json& message) {
        std::lock_guard lock(mutex_);
        messages_.push_back(message);
        if (message.value("type", "") == "input_audio_buffer.append") {
            const auto bytes =
                engines::sense_voice::base64_decode(message["audio"].get<std::string>());
            // Samples are 16-bit little-endian: bytes 0x34 0x12 give 0x1234, which is 4660. An odd
            // last byte is left out, and audio that does not decode adds no samples.
            for (std::size_t i = 0; bytes && i + 1 < bytes->size(); i += 2) {
                samples_.push_back(
                    static_cast<std::int16_t>(static_cast<unsigned char>((*bytes)[i]) |
                                              (static_cast<unsigned char>((*bytes)[i + 1]) << 8)));
            }
        }
    }

    RealtimeScript script_;
    // Declared before acceptor_, which is constructed from it and must be destroyed first.
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::int16_t> samples_;
    std::vector<nlohmann::json> messages_;
    std::string target_;
    // -1 until a client has been accepted.
    int peer_ = -1;
    bool stopping_ = false;
    std::atomic<bool> closed_by_client_{false};
};

}  // namespace wim_dax::stt::servers::testing
