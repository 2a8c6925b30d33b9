/*
 * Runs the asset server on real loopback sockets and checks what clients get: headers and bodies,
 * the hosts that are served, and who receives the page token. The fixture starts one server per
 * test with a log capture around it and an accept function that can be told to fail. Some tests
 * use an HTTP client library; others send raw bytes, where the Host header or the timing of the
 * request matters. The rest covers how service goes on after a lost listener, slow or idle clients
 * and failed accepts, and how ports are chosen and headers filtered.
 */
#include "ui/asset_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "manifest/app_manifest.h"
#include "platform/posix/write_all.h"
#include "support/log_capture.h"
#include "support/loopback_socket.h"
#include "support/placeholder_pages.h"
#include "support/process.h"
#include "ui/asset_table.h"
#include "ui/served_assets.h"

namespace wim_dax::ui {
namespace {

using namespace std::chrono_literals;

// Any recognisable text will do; the tests search whole answers for it to see whether the token
// was given out.
constexpr const char* kToken = "launch-secret";

// The accept of the served listener: fails with g_accept_error while failures are left.
std::atomic<int> g_accept_failures{0};
// The error that the failing accepts report. Both values are atomic because the test sets them
// while the server's accept loop reads them.
std::atomic<int> g_accept_error{0};
int failing_accept(int listener) {
    if (g_accept_failures > 0) {
        --g_accept_failures;
        // Set last before returning, so that nothing in between can overwrite it.
        errno = g_accept_error;
        return -1;
    }
    // Close-on-exec keeps accepted connections out of child processes such as the one a test below
    // starts; a copy held there would keep the connection open.
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// The serve loop on a port of its own, stopped at the end of the test.
class AssetServer : public testing::Test {
protected:
    httplib::Client client() const { return served_.client(); }

    // Declared before the server, so it captures from the server's start and is destroyed only
    // after the server has stopped.
    test::LogCapture logs_;
    test::ServedAssets served_{{.resolver = {std::string(manifest::content_security_policy()),
                                             {},
                                             &placeholder_asset_table()},
                                .page_token = kToken,
                                .accept = failing_accept}};
    // Both values are read from the server, so they have to be declared after it.
    const std::uint16_t port_ = served_.port();
    const int listener_fd_ = served_.listener_fd();
};

TEST_F(AssetServer, TheRootAnswersTheMainPageWithItsHeaders) {
    auto cli = client();
    const auto answer = cli.Get("/");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    // The main page has no nonces, so it must arrive byte for byte as it is in the table.
    EXPECT_EQ(answer->body, *find_embedded_asset(placeholder_asset_table(), "/index.html"));
    EXPECT_EQ(answer->get_header_value("Content-Type"), "text/html");
    EXPECT_EQ(answer->get_header_value("Content-Security-Policy"),
              manifest::content_security_policy());
    EXPECT_EQ(answer->get_header_value("Cache-Control"), "no-cache");
    EXPECT_EQ(answer->get_header_value(std::string(kPageTokenHeader)), kToken);
    EXPECT_FALSE(answer->has_header("Content-Encoding"));
}

TEST_F(AssetServer, EveryMethodGetsTheSameAnswerAndHeadNoBody) {
    auto cli = client();
    const auto get = cli.Get("/assets/placeholder.js?x=1#y");
    const auto post = cli.Post("/assets/placeholder.js", "ignored", "text/plain");
    const auto head = cli.Head("/assets/placeholder.js");
    ASSERT_TRUE(get && post && head);
    EXPECT_EQ(get->body, *find_embedded_asset(placeholder_asset_table(), "/assets/placeholder.js"));
    EXPECT_EQ(post->body, get->body);
    EXPECT_EQ(head->body, "");
    // The HEAD answer has to state the same length as the GET answer although its body is empty.
    for (const auto* answer : {&*get, &*post, &*head}) {
        EXPECT_EQ(answer->status, 200);
        EXPECT_EQ(answer->get_header_value("Content-Type"), "text/javascript");
        EXPECT_FALSE(answer->has_header("Content-Security-Policy")) << "scripts get no policy";
        EXPECT_EQ(answer->get_header_value("Content-Length"),
                  get->get_header_value("Content-Length"));
    }
}

TEST_F(AssetServer, AClosedListenerIsBoundAgainOnTheSamePort) {
    // Shutting the socket down makes the pending accept fail, while the descriptor stays open and
    // in the server's hands. Closing it here would free its number for another file while the
    // server still used it.
    ASSERT_EQ(::shutdown(listener_fd_, SHUT_RDWR), 0);
    // One limit for both waits below, so the test cannot run much longer than ten seconds.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!logs_.contains("Asset server accept loop ended; rebinding 127.0.0.1:" +
                           std::to_string(port_)) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(logs_.contains("accept loop ended"));
    int status = 0;
    // The log line comes before the new bind, so the first requests may still be refused. Each
    // attempt uses a new client until one gets an answer.
    while (std::chrono::steady_clock::now() < deadline) {
        if (const auto answer = client().Get("/")) {
            status = answer->status;
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(status, 200) << "service resumes on port " << port_;
}

using test::connect_to;

// Everything the server sends until it closes the connection.
std::string read_to_end(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const auto got = ::recv(fd, buffer, sizeof(buffer), 0);
        // An error ends the reading just like a close. The caller gets what had arrived by then
        // and judges the text.
        if (got <= 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

// Sends the request exactly as given, so a test controls each header line. It depends on the
// server closing the connection after its answer; otherwise the reading would not end. A failed
// connection or write gives an empty string, which matches no expected status line.
std::string ask(std::uint16_t port, const std::string& request) {
    const auto socket = connect_to(port);
    if (!socket || !posix::write_all(socket.get(), request)) {
        return {};
    }
    return read_to_end(socket.get());
}

TEST_F(AssetServer, OnlyLoopbackHostsAreServedAndOthersGetNoToken) {
    const std::string port = std::to_string(port_);
    // The header name and the host are compared without regard to case, and the port may be left
    // out. The whole host has to match: a loopback name that is only the beginning of a longer one
    // is refused, as are text after the bracketed address, a loopback address placed before an @
    // and a missing header.
    const struct {
        std::string host_line;  // empty: no Host header
        bool served;
    } cases[] = {
        {"Host: 127.0.0.1:" + port, true},
        {"host:localhost", true},
        {"Host: LocalHost:" + port, true},
        {"Host: [::1]:" + port, true},
        {"Host: attacker.example:" + port, false},
        {"Host: attacker.example", false},
        {"Host: 127.0.0.1.attacker.example:" + port, false},
        {"Host: localhost.attacker.example", false},
        {"Host: 127.0.0.1:80@attacker.example", false},
        {"Host: [::1]x", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host_line);
        // An empty case sends no Host line at all, which is not the same as a Host line without a
        // value.
        const std::string head = c.host_line.empty() ? "" : c.host_line + "\r\n";
        const auto answer = ask(port_, "GET / HTTP/1.1\r\n" + head + "Accept: */*\r\n\r\n");
        // Looks for the header's name as well as for its value, so a refused client does not even
        // get an empty token header.
        const bool has_token = answer.find(std::string(kPageTokenHeader)) != std::string::npos;
        EXPECT_EQ(answer.starts_with("HTTP/1.1 200 OK\r\n"), c.served) << answer.substr(0, 40);
        EXPECT_EQ(answer.starts_with("HTTP/1.1 403 Forbidden\r\n"), !c.served);
        EXPECT_EQ(has_token, c.served);
        EXPECT_EQ(answer.find(kToken) != std::string::npos, c.served);
    }
}

TEST_F(AssetServer, ATricklingClientIsCutAtTheDeadlineWhileTheNextIsServed) {
    const auto trickler = connect_to(port_);
    ASSERT_TRUE(trickler);
    const auto started = std::chrono::steady_clock::now();
    // Written by the thread and read only after the join, so it needs no lock.
    std::chrono::steady_clock::duration cut_after{};
    std::thread trickle([&] {
        // A minute of trickling, unless the server cuts it.
        const std::string head =
            "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + std::string(200, 'a');
        // The head has about 240 bytes and up to 300 ms pass after each, some 72 seconds in all.
        // As bytes keep coming well within two seconds of each other, only a limit on the request
        // as a whole can cut it.
        for (const char c : head) {
            // MSG_NOSIGNAL turns writing to a closed connection into an error; without it the
            // signal would end the test process.
            if (::send(trickler.get(), &c, 1, MSG_NOSIGNAL) != 1) {
                break;
            }
            // The server's close shows as a readable end of the stream.
            pollfd entry{trickler.get(), POLLIN, 0};
            // Sets the pace and watches for the end at once: no event within 300 ms means the
            // connection is still open and the next byte may go.
            if (::poll(&entry, 1, 300) != 0) {
                break;
            }
        }
        cut_after = std::chrono::steady_clock::now() - started;
    });
    // Gives the slow client time to be accepted first, so that the second one really arrives
    // behind it.
    std::this_thread::sleep_for(200ms);
    const auto answer = ask(port_, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const auto served_after = std::chrono::steady_clock::now() - started;
    // The join comes before the checks, because they read cut_after, which the thread writes.
    trickle.join();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer.substr(0, 40);
    EXPECT_LT(served_after, cut_after) << "the second client waited for the trickle";
    // The lower bound shows that a slow client gets most of its two seconds and is not dropped at
    // once.
    EXPECT_GE(cut_after, 1500ms);
    // A hang guard: the two seconds' deadline, far below the minute of the whole trickle.
    EXPECT_LT(cut_after, 20s) << "the trickling connection was closed by the server";
}

// Idle clients never keep a window's page from loading: each waits out its deadline on a
// thread of its own, and beyond the places answered at once the oldest idle one makes room.
TEST_F(AssetServer, IdleConnectionsDoNotHoldBackTheNextRequest) {
    // A request held back would wait for an idle client's deadline, made a minute here so that
    // the wait tells a held-back request from a slow machine.
    const test::ServedAssets served{{.resolver = {std::string(manifest::content_security_policy()),
                                                  {},
                                                  &placeholder_asset_table()},
                                     .request_deadline = 60s}};
    // The server holds 128 connections: 10 stays below that, 130 goes just over it and 400 far
    // over it. The smallest has to come first, because the captured log is not cleared and the
    // message checked below would remain in it.
    for (const int idle_count : {10, 130, 400}) {
        SCOPED_TRACE(idle_count);
        // Keeps the sockets open through the requests below and closes them at the end of each
        // round.
        std::vector<posix::UniqueFd> idle;
        for (int i = 0; i < idle_count; ++i) {
            idle.push_back(connect_to(served.port()));
            ASSERT_TRUE(idle.back());
        }
        for (int page = 0; page < 3; ++page) {
            const auto started = std::chrono::steady_clock::now();
            const auto answer = ask(served.port(), "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer.substr(0, 40);
            // Half of the one-minute deadline: a request that had to wait for an idle client to
            // time out would take longer than this.
            EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << "held back";
        }
        EXPECT_EQ(logs_.contains("the oldest idle one makes room"), idle_count > 128);
    }
}

// The page token proves the answer is this launch's: a process of another user gets the page
// but not the token.
TEST_F(AssetServer, AClientOfAnotherUserGetsThePageWithoutTheToken) {
    // Only root can switch to another user, and the user has to exist on this system; otherwise
    // the test is skipped.
    if (::geteuid() != 0 || ::system("id -u nobody >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "asking as another user needs root and the user nobody";
    }
    const std::string script =
        "import http.client, sys\n"
        "c = http.client.HTTPConnection('127.0.0.1', int(sys.argv[1]))\n"
        "c.request('GET', '/')\n"
        "r = c.getresponse()\n"
        "print(r.status, r.getheader('" +
        std::string(kPageTokenHeader) + "'))\n";
    // Changes the user and the group and drops the extra groups, then asks the same server from
    // that process.
    const auto asked =
        test::run_process({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                           "/usr/bin/python3", "-c", script, std::to_string(port_)});
    // 200 shows that the page was served; None is what Python gives for a header that is not
    // there.
    EXPECT_EQ(asked.output, "200 None\n");
    // The counter-check: the token is still sent to this user, so its absence above is due to who
    // asked.
    const auto own = ask(port_, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_NE(own.find(kToken), std::string::npos) << "this user's client still gets it";
}

TEST_F(AssetServer, AFailedAcceptKeepsTheListenerAndItsWaitingClient) {
    const struct {
        int error;
        const char* logged;
    } cases[] = {
        {EMFILE, "Asset server could not accept a connection: Too many open files"},
        {ENOBUFS, "Asset server could not accept a connection: No buffer space available"},
        {EPROTO, "Asset server could not accept a connection: Protocol error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        // Set before the count, because the accept function starts failing as soon as the count is
        // above zero and would otherwise report the error of the previous case.
        g_accept_error = c.error;
        g_accept_failures = 3;
        // The kernel completes the connection and queues it while the server's accept still fails,
        // so connecting works here.
        const auto client = connect_to(port_);
        ASSERT_TRUE(client);
        ASSERT_TRUE(posix::write_all(client.get(), "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        EXPECT_TRUE(read_to_end(client.get()).starts_with("HTTP/1.1 200 OK\r\n"))
            << "the connection waiting while accepting failed is answered";
        // All three failures were used up, so the answer came after them and not without them.
        EXPECT_EQ(g_accept_failures.load(), 0);
        // Three failures in a row leave a single warning. Each case has its own error text, so the
        // counts do not mix.
        EXPECT_EQ(logs_.count(log::Level::Warn, c.logged), 1u) << "logged once per run of failures";
    }
    EXPECT_FALSE(logs_.contains("accept loop ended")) << "the listener was kept";
}

TEST(AssetServerBind, BusyPortsAreSkippedWithOneWarningEach) {
    test::LogCapture logs;
    // Port 0 lets the system pick a free port, so the test depends on no fixed number.
    auto busy = bind_loopback_listener(0);
    auto free_now = bind_loopback_listener(0);
    ASSERT_TRUE(busy && free_now);
    const std::uint16_t free_port = free_now->port;
    // Closes the second listener, which leaves a port number that was free a moment ago and
    // differs from the busy one.
    free_now->socket = posix::UniqueFd();

    // The busy port comes first, so the free one is reached only if the search goes on after a
    // failure.
    const std::array<std::uint16_t, 2> ports{busy->port, free_port};
    auto bound = bind_asset_server(ports);
    ASSERT_TRUE(bound) << bound.error();
    EXPECT_EQ(bound->port, free_port);
    EXPECT_EQ(logs.count(log::Level::Warn, "Asset server could not bind 127.0.0.1:"), 1u);
    EXPECT_TRUE(logs.contains("Asset server could not bind 127.0.0.1:" +
                              std::to_string(busy->port) + ": Address already in use"));

    // Both are still held, one by the first listener and one by the server socket just bound, so
    // no candidate is left.
    const std::array<std::uint16_t, 2> taken{busy->port, bound->port};
    const auto none = bind_asset_server(taken);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "all candidate asset server ports are in use: [" +
                                std::to_string(busy->port) + ", " + std::to_string(bound->port) +
                                "]");
    // One warning from the first search and two from this one; the log is not cleared in between.
    EXPECT_EQ(logs.count(log::Level::Warn, "Asset server could not bind 127.0.0.1:"), 3u);
}

TEST(AssetServerHeaders, HeadersWithBytesBeyondAsciiAreLeftOut) {
    test::LogCapture logs;
    AssetHeaders headers;
    add_asset_header(headers, "Content-Type", "text/html");
    // The é is the two bytes C3 A9 in UTF-8. The header is dropped whole and not sent with those
    // bytes removed.
    add_asset_header(headers, "X-Name", "caf\xc3\xa9");
    EXPECT_EQ(headers, (AssetHeaders{{"Content-Type", "text/html"}}));
    EXPECT_EQ(
        logs.count(log::Level::Warn, "Asset server skipped invalid header X-Name: caf\xc3\xa9"),
        1u);
}

}  // namespace
}  // namespace wim_dax::ui
