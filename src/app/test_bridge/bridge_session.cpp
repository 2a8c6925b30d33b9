/*
 * Serves one WebSocket client, from the request bytes already read to the close. `run` checks the
 * Origin, accepts the upgrade and drives the io_context on its own thread, where read_next gives
 * messages to on_hello until a label is set and to on_invoke afterwards. The stream, the write
 * queue and the closing flag belong to that thread; other threads post to the io_context, and only
 * the label is shared under the mutex.
 */
#include "app/test_bridge/bridge_session.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "platform/log/log.h"
#include "platform/secrets/secret_compare.h"
#include "ui/window_labels.h"

namespace wim_dax::app {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Json = nlohmann::ordered_json;

constexpr const char* kLogTarget = "test_bridge";
constexpr std::chrono::seconds kHelloDeadline{5};

// Invalid UTF-8 is replaced; the default handling would throw while a message is being built.
std::string text_of(const Json& message) {
    return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool known_label(const std::string& label) {
    return std::ranges::find(ui::kWindowLabels, label) != ui::kWindowLabels.end();
}

// None as well when the member is not a string, or when `message` is no object, as after a failed
// parse.
std::optional<std::string> string_member(const nlohmann::json& message, const char* name) {
    const auto it = message.find(name);
    if (it == message.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

// Every handler runs inside run() on the session's thread, which holds the session, so the
// handlers capture it plainly; a handler posted after run() ended is dropped unrun.
class WebSocketSession final : public BridgeSession,
                               public std::enable_shared_from_this<WebSocketSession> {
public:
    explicit WebSocketSession(BridgeSessionConfig config) : config_(std::move(config)) {}

    void run(posix::UniqueFd connection, std::string head) override {
        beast::error_code error;
        // The socket takes a raw descriptor, so ownership is released first. If assign fails, a
        // UniqueFd takes the descriptor back and closes it.
        const int fd = connection.release();
        ws_.next_layer().assign(tcp::v4(), fd, error);
        if (error) {
            posix::UniqueFd closing(fd);
            return;
        }
        http::request_parser<http::empty_body> parser;
        // The request was already read from the connection, so it is parsed from `head`. An
        // incomplete header ends the session without an answer.
        parser.put(net::buffer(head), error);
        if (error || !parser.is_header_done()) {
            return;
        }
        auto request = parser.release();
        if (request[http::field::origin] != config_.origin) {
            refuse(request);
            return;
        }
        // Gives the asynchronous closing handshake five seconds. There is no idle limit and no
        // ping, so a quiet client stays connected.
        ws_.set_option(
            websocket::stream_base::timeout{kHelloDeadline, websocket::stream_base::none(), false});
        ws_.accept(request, error);
        if (error) {
            log::debug(kLogTarget, "Test bridge handshake failed: {}", error.message());
            return;
        }
        hello_timer_.expires_after(kHelloDeadline);
        hello_timer_.async_wait([this](beast::error_code cancelled) {
            // Cancelling completes the wait with an error. The label is tested too, because the
            // timer may already have expired when on_hello cancels it.
            if (!cancelled && !label()) {
                log::warn(kLogTarget, "Test bridge client sent no hello in time");
                close_with(websocket::close_code::policy_error);
            }
        });
        read_next();
        // Returns when no operation is outstanding, so the session lasts as long as reads are
        // started again.
        io_.run();
    }

    void send_event(std::optional<std::string_view> window, std::string_view event,
                    const Json& payload) override {
        const auto client = label();
        // An event that comes before the hello is dropped, not kept for later.
        if (!client || (window && *window != *client)) {
            return;
        }
        post(text_of({{"type", "event"}, {"event", event}, {"payload", payload}}));
    }

    void close() override {
        net::post(io_, [this] { close_with(websocket::close_code::going_away); });
    }

private:
    // Returns a copy made under the lock, as send_event may read the label on another thread while
    // on_hello sets it.
    std::optional<std::string> label() const {
        std::lock_guard lock(mutex_);
        return label_;
    }

    // Answers in plain HTTP, since the upgrade has not happened, then shuts the sending side so
    // the client sees the answer end.
    void refuse(const http::request<http::empty_body>& request) {
        log::warn(kLogTarget, "Test bridge refused a client from origin '{}'",
                  std::string(request[http::field::origin]));
        http::response<http::empty_body> answer{http::status::forbidden, request.version()};
        answer.set(http::field::connection, "close");
        answer.prepare_payload();
        beast::error_code error;
        http::write(ws_.next_layer(), answer, error);
        ws_.next_layer().shutdown(tcp::socket::shutdown_send, error);
    }

    void read_next() {
        ws_.async_read(buffer_, [this](beast::error_code error, std::size_t) {
            if (error) {
                // A timer still pending would keep io_.run() going until the hello deadline.
                hello_timer_.cancel();
                return;
            }
            const auto text = beast::buffers_to_string(buffer_.data());
            // async_read appends to the buffer, so it is emptied before the next read. Parsing
            // does not throw: bad JSON gives a discarded value, which both handlers turn away. A
            // handler that returns false has begun the close, and reading stops.
            buffer_.consume(buffer_.size());
            const auto message = nlohmann::json::parse(text, nullptr, false);
            if (label() ? on_invoke(message) : on_hello(message)) {
                read_next();
            }
        });
    }

    // {"type": "hello", "token": T, "label": L}, answered {"type": "ready", "label": L}.
    bool on_hello(const nlohmann::json& message) {
        const bool hello = message.is_object() && string_member(message, "type") == "hello";
        const auto token = hello ? string_member(message, "token") : std::nullopt;
        const auto label = hello ? string_member(message, "label") : std::nullopt;
        // Token and label are none unless the type is "hello", so this one test covers a wrong
        // type, a missing member, a wrong token and an unknown label.
        if (!token || !secrets::same_secret(*token, config_.token) || !label ||
            !known_label(*label)) {
            log::warn(kLogTarget,
                      "Test bridge refused a hello without the launch's token and a "
                      "window label");
            close_with(websocket::close_code::policy_error);
            return false;
        }
        {
            std::lock_guard lock(mutex_);
            // From here on messages go to on_invoke and events pass. "ready" still comes first: it
            // is queued directly, while an event has to be posted and runs after this handler.
            label_ = *label;
        }
        hello_timer_.cancel();
        send(text_of({{"type", "ready"}, {"label", *label}}));
        return true;
    }

    // {"type": "invoke", "id": N, "cmd": K, "args": {...}}, run as a call of the client's window.
    bool on_invoke(const nlohmann::json& message) {
        const auto id = message.is_object() ? message.find("id") : message.end();
        if (string_member(message, "type") != "invoke" || id == message.end() || !id->is_number()) {
            log::warn(kLogTarget, "Test bridge closed a client that sent no call");
            close_with(websocket::close_code::policy_error);
            return false;
        }
        // The calling window is the label from the hello, whatever the message holds. Both
        // callbacks hold a weak pointer, so an answer that comes after the session has gone is
        // dropped, and both post because they may run on another thread.
        shell::BridgeRequest request{*label(), config_.origin + "/", true, message,
                                     [weak = weak_from_this()](const Json& event) {
                                         if (const auto self = weak.lock()) {
                                             Json channel{{"type", "channel"}};
                                             channel.update(event);
                                             self->post(text_of(channel));
                                         }
                                     }};
        config_.bridge(std::move(request), [weak = weak_from_this(), id = *id](Json answer) {
            if (const auto self = weak.lock()) {
                Json result{{"type", "result"}, {"id", id}};
                // Puts the answer's members beside the two above, so a call with id 7 is answered
                // with "type": "result", "id": 7 and the rest. A member of the same name would
                // replace them.
                result.update(answer);
                self->post(text_of(result));
            }
        });
        return true;
    }

    // Any thread.
    void post(std::string text) {
        net::post(io_, [this, text = std::move(text)]() mutable { send(std::move(text)); });
    }

    void send(std::string text) {
        if (closing_) {
            return;
        }
        outgoing_.push_back(std::move(text));
        // The stream allows one write at a time. A size of 1 means the queue was empty, so this
        // call starts writing; with 2 or more, the running write's completion goes on to the next.
        if (outgoing_.size() == 1) {
            write_next();
        }
    }

    void write_next() {
        ws_.text(true);
        // The buffer only refers to the front string, so it stays queued until the write
        // completes; push_back on a deque does not move it.
        ws_.async_write(net::buffer(outgoing_.front()),
                        [this](beast::error_code error, std::size_t) {
                            if (error) {
                                outgoing_.clear();
                                return;
                            }
                            outgoing_.pop_front();
                            if (!outgoing_.empty()) {
                                write_next();
                            } else if (closing_) {
                                ws_.async_close(close_code_, [](beast::error_code) {});
                            }
                        });
    }

    // After the messages already queued.
    void close_with(websocket::close_code code) {
        // The first close decides the code; later ones change nothing.
        if (closing_) {
            return;
        }
        closing_ = true;
        close_code_ = code;
        hello_timer_.cancel();
        // With messages queued, write_next starts the close after the last one. With two queued,
        // both go out, then the close frame; `send` drops what comes later.
        if (outgoing_.empty()) {
            ws_.async_close(code, [](beast::error_code) {});
        }
    }

    BridgeSessionConfig config_;
    // Declared before the stream and the timer, which are built on it and must be destroyed before
    // it.
    net::io_context io_;
    websocket::stream<tcp::socket> ws_{io_};
    net::steady_timer hello_timer_{io_};
    beast::flat_buffer buffer_;
    std::deque<std::string> outgoing_;  // the first is being written
    bool closing_ = false;
    websocket::close_code close_code_ = websocket::close_code::normal;
    mutable std::mutex mutex_;
    std::optional<std::string> label_;  // set by the hello
};

}  // namespace

std::shared_ptr<BridgeSession> new_bridge_session(BridgeSessionConfig config) {
    // Shared ownership is needed: without it weak_from_this would be empty and answers would be
    // dropped.
    return std::make_shared<WebSocketSession>(std::move(config));
}

}  // namespace wim_dax::app
