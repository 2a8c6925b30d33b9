/*
 * Starts a real API server for tests and sends it requests. The constructor prepares the secret
 * store, builds the slot and tries ports until the server runs; serve_with does the same again
 * with another state. Requests go through call(), which adds the token, through send(), which adds
 * nothing, or through raw_exchange() for bytes no HTTP client would write. The store can hold
 * reads back, so that a test can stop requests in the middle of a token lookup: the test's thread
 * and the server's threads meet on its mutex and condition variable.
 */
#include "api_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "support/free_ports.h"

#include <gtest/gtest.h>

namespace wim_dax::http_api::test {

// Announces itself in waiting_, then sleeps until reads are not held or a pass is there. The wait
// gives up the mutex, so the test can look at the counts and release reads meanwhile.
std::expected<std::optional<std::string>, std::string> HeldSecretStore::get(std::string_view key) {
    {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !held_ || passes_ > 0; });
        // Passes are used up while reads are held, and not otherwise. With three reads asleep and
        // one pass, the first to wake takes passes_ from 1 to 0, and the other two find nothing
        // and sleep on.
        if (held_) {
            --passes_;
        }
        --waiting_;
    }
    // Runs after the mutex is given back, so a failure set on the memory store while the read was
    // held still reaches that read.
    return memory_.get(key);
}

std::expected<void, std::string> HeldSecretStore::set(std::string_view key,
                                                      std::string_view value) {
    {
        std::lock_guard lock(mutex_);
        // Counts the attempt before its outcome is known, so a write that fails is counted too.
        ++writes_;
    }
    return memory_.set(key, value);
}

std::expected<void, std::string> HeldSecretStore::remove(std::string_view key) {
    return memory_.remove(key);
}

void HeldSecretStore::hold_reads() {
    std::lock_guard lock(mutex_);
    held_ = true;
}

// Lets go all waiting reads and those to come. Passes left over are not cleared and would serve
// the first reads of a later hold.
void HeldSecretStore::release_reads() {
    {
        std::lock_guard lock(mutex_);
        held_ = false;
    }
    changed_.notify_all();
}

// A pass given while no read waits is kept for the next held one. All sleepers are woken, since
// any of them may take it.
void HeldSecretStore::release_one_read() {
    {
        std::lock_guard lock(mutex_);
        ++passes_;
    }
    changed_.notify_all();
}

std::size_t HeldSecretStore::waiting_reads() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

std::size_t HeldSecretStore::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

std::shared_ptr<settings::SettingsService> ApiTestServer::settings_in(
    const std::filesystem::path& data_dir) {
    return std::make_shared<settings::SettingsService>(settings::SettingsServiceOptions{
        .store_path = [data_dir]() -> std::expected<std::filesystem::path, std::string> {
            return data_dir / "settings_store.json";
        },
        .loopback_token = loopback.get(),
        .events = &events});
}

void locked_at_start(HeldSecretStore& store) {
    store.memory().fail_with("the keyring is locked");
}

ApiTestServer::ApiTestServer(const std::function<void(HeldSecretStore&)>& before_start) {
    if (before_start) {
        // Has to come before the start, which looks up the token itself and would otherwise meet
        // an unprepared store.
        before_start(*store);
    }
    slot = std::make_unique<HttpApiServerSlot>(events, RouteState(loopback, {}));
    start_on_a_free_port(wim_dax::test::free_loopback_ports(1).front());
}

// Another test process may take the port in the moment it is free, so a failed bind moves
// to a new one.
void ApiTestServer::start_on_a_free_port(std::uint16_t first_try) {
    port = first_try;
    for (int attempt = 0; attempt < 20; ++attempt) {
        start_server(*slot, port);
        // The slot's running port is the sign of success. After a failed bind it does not match,
        // and the next of the 20 attempts takes another port.
        if (slot->running_port() == port) {
            return;
        }
        port = wim_dax::test::free_loopback_ports(1).front();
    }
    throw std::runtime_error("the test server did not start");
}

ApiTestServer::~ApiTestServer() {
    // Comes before the stop, so that no request is left asleep in get() while the server shuts
    // down.
    store->release_reads();
    stop_server(*slot);
}

void ApiTestServer::serve_with(RouteState state) {
    stop_server(*slot);
    slot = std::make_unique<HttpApiServerSlot>(events, std::move(state));
    // The old port is tried first but may have been taken, so `port` can change here. Build URLs
    // with url() after this call, not before.
    start_on_a_free_port(port);
}

std::string ApiTestServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port) + std::string(path);
}

Reply ApiTestServer::call(const std::string& method, std::string_view path,
                          std::optional<std::string> json_body) {
    std::vector<std::pair<std::string, std::string>> headers = {{"x-wim-dax-api-token", token()}};
    if (json_body) {
        headers.emplace_back("Content-Type", "application/json");
    }
    return send(method, url(path), std::move(headers), json_body.value_or(""));
}

std::string ApiTestServer::token() {
    // value() throws when the token can be neither read nor made.
    return loopback->get_or_create().value();
}

Reply send(const std::string& method, const std::string& url,
           std::vector<std::pair<std::string, std::string>> headers, std::string body) {
    http::Request request{.method = method, .url = url, .body = std::move(body)};
    for (auto& [name, value] : headers) {
        request.headers.push_back({.name = name, .value = value});
    }
    const http::Client client(
        http::ClientOptions{.total_timeout = std::chrono::seconds(60), .use_proxy = false});
    auto response = client.send(std::move(request));
    if (!response) {
        // Without an answer the status is -1 and the body carries the client's error, so a failed
        // comparison shows the cause.
        return Reply{.status = -1, .body = response.error().message};
    }
    Reply reply{.status = response->status(),
                .content_type = response->header("Content-Type"),
                .allow = response->header("Allow"),
                .content_length = response->content_length()};
    // An answer to HEAD has no body to read, though its headers may still name a length, which
    // content_length keeps.
    if (method != "HEAD") {
        reply.body = response->read_all(256 * 1024 * 1024).value_or("<unreadable>");
    }
    return reply;
}

sockaddr_in loopback_address(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Returns what has arrived when the server closes or the time is up, and an empty text when the
// connection fails. A server that keeps the connection open makes this last the full timeout, so a
// request should ask for it to be closed.
std::string raw_exchange(std::uint16_t port, const std::string& request,
                         std::chrono::milliseconds timeout) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback_address(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return {};
    }
    (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
        // Waits in slices of 50 ms so that the deadline is looked at again even when nothing
        // arrives.
        if (::poll(&ready, 1, 50) <= 0) {
            continue;
        }
        const auto got = ::recv(fd, buffer, sizeof(buffer), 0);
        // 0 means the server closed the connection, a negative value an error; both end the
        // answer.
        if (got <= 0) {
            break;
        }
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return answer;
}

void expect_post_replies(ApiTestServer& api, std::string_view path,
                         std::span<const PostCase> cases) {
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::string>> headers = {
            {"Content-Type", "application/json"}};
        // Uses send() and not call(), which would add the token to the cases meant to go without
        // one.
        if (c.token) {
            headers.emplace_back("x-wim-dax-api-token", api.token());
        }
        const auto reply = send("POST", api.url(path), std::move(headers), c.body);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.body, c.reply) << c.name;
    }
}

}  // namespace wim_dax::http_api::test
