// The running program's local API and asset server while other local clients flood them:
// thousands of connections that send half a header and connect again whenever they are closed,
// clients that pipeline requests and never read an answer, idle connections by the hundred,
// and idle clients that churn the asset server. A token holder's requests, on new connections
// and on one kept alive, are all answered, none refused as busy; the pages all load.
//
// The program runs with the descriptor limit of a usual desktop session (1024), so that its
// places for waiting connections are fewer than the flood. Each answer is asserted within 5 s:
// a token holder is answered in a few milliseconds when served, while the faults these tests
// catch cost it a reset, a 503 or the 10 s header deadline, so 5 s leaves a machine four times
// overloaded its slack (1 s was passed at 1029 ms there). Slow bodies, last, have their own.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "settings_store_file.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/eventually.h"
#include "support/flood_clients.h"
#include "support/free_ports.h"
#include "support/loopback_socket.h"
#include "support/paced_client.h"
#include "support/temp_home.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kToken(64, 'f');
constexpr auto kAnswerBound = 5s;

struct Answer {
    int status = 0;  // 0: reset, closed or timed out before a whole answer
    std::chrono::milliseconds took{0};
};

// Reads one answer whose body has a Content-Length.
std::optional<std::string> read_answer(int fd) {
    std::string bytes;
    char buffer[16384];
    for (;;) {
        const auto head_end = bytes.find("\r\n\r\n");
        if (head_end != std::string::npos) {
            const auto length_at = bytes.find("Content-Length: ");
            const std::size_t length =
                length_at < head_end ? std::stoul(bytes.substr(length_at + 16)) : 0;
            if (bytes.size() >= head_end + 4 + length) {
                return bytes;
            }
        }
        const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
        if (got <= 0) {
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

Answer timed_exchange(int fd, const std::string& request) {
    const auto started = Clock::now();
    Answer answer;
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
        static_cast<ssize_t>(request.size())) {
        if (const auto bytes = read_answer(fd)) {
            answer.status = test::raw_status(*bytes);
        }
    }
    answer.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    return answer;
}

std::string token_request(const std::string& path, bool keep_alive) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nx-wim-dax-api-token: " + kToken +
           (keep_alive ? "\r\n\r\n" : "\r\nConnection: close\r\n\r\n");
}

struct TokenHolderThroughFloods : ::testing::Test {
    void SetUp() override {
        if (test::raise_descriptor_limit() < 6000) {
            GTEST_SKIP() << "the floods need more than 6000 descriptors";
        }
        home.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        home.set_env("WIM_DAX_ASSET_SERVER_PORTS", std::to_string(asset_port));
        test::write_settings_store(home.data_dir() / "com.tavrolin.wimdax", [&](nlohmann::json& s) {
            s["http_api_enabled"] = true;
            s["http_api_port"] = port;
            s["http_api_token"] = kToken;
        });
        app.emplace(
            std::vector<std::string>{"prlimit", "--nofile=1024", WIM_DAX_BINARY, "--headless"});
        ASSERT_TRUE(app->wait_for_output("http_api: listening on", test::kLogWait))
            << app->output();
        ASSERT_TRUE(app->wait_for_output("Asset server listening on", test::kLogWait))
            << app->output();
        kept_alive = test::connect_to(port);
        ASSERT_TRUE(kept_alive);
        ASSERT_EQ(timed_exchange(kept_alive.get(), token_request("/v1/history", true)).status, 200)
            << app->output();
    }

    // A token holder's request on a new connection, then one on the connection kept alive.
    void expect_token_holder_served(int rounds) {
        std::chrono::milliseconds slowest{0};
        for (int i = 0; i < rounds; ++i) {
            const auto fresh = test::connect_to(port);
            const Answer on_new =
                fresh ? timed_exchange(fresh.get(), token_request("/v1/history", false)) : Answer{};
            EXPECT_EQ(on_new.status, 200)
                << "round " << i << " on a new connection, after " << on_new.took.count() << " ms";
            EXPECT_LT(on_new.took, kAnswerBound) << "round " << i << " on a new connection";
            const Answer on_kept =
                timed_exchange(kept_alive.get(), token_request("/v1/history", true));
            EXPECT_EQ(on_kept.status, 200) << "round " << i << " on the kept connection, after "
                                           << on_kept.took.count() << " ms";
            EXPECT_LT(on_kept.took, kAnswerBound) << "round " << i << " on the kept connection";
            if (on_kept.status != 200) {
                kept_alive = test::connect_to(port);
            }
            slowest = std::max({slowest, on_new.took, on_kept.took});
        }
        RecordProperty("slowest_answer_ms", static_cast<int>(slowest.count()));
    }

    void TearDown() override {
        if (HasFailure() && app) {
            const std::string output = app->output();
            std::cerr << "The program's last output:\n"
                      << output.substr(output.size() > 4000 ? output.size() - 4000 : 0);
        }
    }

    test::TempHome home;
    std::vector<std::uint16_t> ports = test::free_loopback_ports(2);
    std::uint16_t port = ports[0];
    std::uint16_t asset_port = ports[1];
    std::optional<test::BackgroundProcess> app;
    posix::UniqueFd kept_alive;
};

TEST_F(TokenHolderThroughFloods, HalfOpenConnectionsThatReconnectWhenClosed) {
    test::FloodClients flood(
        port,
        {.sockets = 4000, .threads = 4, .on_connect = "GET /v1/health HTTP/1.1\r\nX-Wait: for"});
    ASSERT_TRUE(test::eventually([&] { return flood.sending() >= 4000; }, 30s)) << flood.sending();
    // More connections than places: the server is closing some, and they connect again.
    ASSERT_TRUE(test::eventually([&] { return flood.connects() >= 4500; }, 30s))
        << flood.connects();
    expect_token_holder_served(20);
}

TEST_F(TokenHolderThroughFloods, ClientsThatPipelineAndNeverRead) {
    std::string pipelined;
    for (int i = 0; i < 64; ++i) {
        pipelined += "GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    }
    test::FloodClients flood(port, {.sockets = 100,
                                    .threads = 2,
                                    .on_connect = pipelined,
                                    .keep_sending = true,
                                    .small_buffers = true});
    // The server no longer takes their requests: its answers to them fill their sockets.
    ASSERT_TRUE(test::eventually([&] { return flood.stalled() >= 50; }, 30s)) << flood.stalled();
    expect_token_holder_served(40);
}

TEST_F(TokenHolderThroughFloods, IdleConnectionsByTheHundred) {
    test::FloodClients flood(port, {.sockets = 600, .threads = 2});
    // Past the places: the oldest idle ones are being closed and connect again.
    ASSERT_TRUE(test::eventually([&] { return flood.connects() >= 800; }, 30s)) << flood.connects();
    expect_token_holder_served(10);
}

// Half of the pages send their request in two parts a quarter of a second apart, as a slow
// page may: what a connection has sent counts from its first byte, not once its whole request
// has been read.
TEST_F(TokenHolderThroughFloods, PagesLoadWhileIdleClientsChurnTheAssetServer) {
    test::FloodClients flood(asset_port, {.sockets = 500, .threads = 4});
    ASSERT_TRUE(test::eventually([&] { return flood.connects() >= 1000; }, 30s))
        << flood.connects();
    const std::string request =
        "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(asset_port) + "\r\n\r\n";
    int loaded = 0;
    std::string failed;
    for (int i = 0; i < 50; ++i) {
        const auto page = test::connect_to(asset_port);
        if (!page) {
            failed += " " + std::to_string(i) + " (no connection)";
            continue;
        }
        if (i % 2 == 1) {
            const std::string first = request.substr(0, 16);
            ASSERT_EQ(::send(page.get(), first.data(), first.size(), MSG_NOSIGNAL), 16);
            std::this_thread::sleep_for(250ms);
        }
        const std::size_t from = i % 2 == 1 ? 16 : 0;
        const auto answer = timed_exchange(page.get(), request.substr(from));
        loaded += answer.status == 200 ? 1 : 0;
        if (answer.status != 200) {
            failed += " " + std::to_string(i);
        }
    }
    EXPECT_EQ(loaded, 50) << "failed:" << failed;
}

TEST_F(TokenHolderThroughFloods, ThirtyTwoTokenHoldersAreAllAnswered) {
    constexpr int kClients = 32;
    constexpr int kRequests = 600;
    std::atomic<int> answered = 0;
    std::atomic<int> busy = 0;
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_read_timeout(30s);
            for (int i = 0; i < kRequests; ++i) {
                const auto reply = client.Get("/v1/history", {{"x-wim-dax-api-token", kToken}});
                answered += reply && reply->status == 200 ? 1 : 0;
                busy += reply && reply->status == 503 ? 1 : 0;
            }
        });
    }
    for (auto& client : clients) {
        client.join();
    }
    EXPECT_EQ(busy, 0);
    EXPECT_EQ(answered, kClients * kRequests);
}

// A thousand connections that show the token and declare a body of a megabyte, then send it a
// byte a second, connecting again whenever the server cuts them off: from their first body byte,
// or after a first part larger than the server reads before a worker takes a request. Health
// and a token holder whose request comes whole are each answered within 1 s throughout, a hang
// guard: they are answered in milliseconds when served, while a worker or slot held by the
// trickles would keep them waiting for the 60 s body deadline, or answered 503.
struct SlowBodies : TokenHolderThroughFloods {
    static std::string slow_body_head(std::size_t first_part) {
        return "POST /v1/settings/patch HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
               "application/json\r\nContent-Length: 1048576\r\nx-wim-dax-api-token: " +
               kToken + "\r\n\r\n" + std::string(first_part, ' ');
    }

    void expect_health_and_a_paced_client_answered(int rounds) {
        const std::string body = R"({"history_limit":7})";
        const std::string paced =
            "POST /v1/settings/patch HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
            "application/json\r\nConnection: close\r\nx-wim-dax-api-token: " +
            kToken + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        const std::string health =
            "GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        std::chrono::milliseconds slowest{0};
        for (int i = 0; i < rounds; ++i) {
            for (const auto& [name, request] : {std::pair{"health", health}, {"paced", paced}}) {
                const auto fresh = test::connect_to(port);
                const Answer answer = fresh ? timed_exchange(fresh.get(), request) : Answer{};
                EXPECT_EQ(answer.status, 200)
                    << name << " in round " << i << ", after " << answer.took.count() << " ms";
                EXPECT_LT(answer.took, 1s) << name << " in round " << i;
                slowest = std::max(slowest, answer.took);
            }
        }
        RecordProperty("slowest_answer_ms", static_cast<int>(slowest.count()));
    }
};

TEST_F(SlowBodies, AThousandTricklingFromTheirFirstBodyByte) {
    test::FloodClients flood(
        port, {.sockets = 1000, .threads = 2, .on_connect = slow_body_head(0), .trickle = 1s});
    ASSERT_TRUE(test::eventually([&] { return flood.sending() >= 1000; }, 30s)) << flood.sending();
    expect_health_and_a_paced_client_answered(10);
    // Cut off at the body deadline, or for a newcomer's place, and connected again: still
    // trickling while the others were answered.
    ASSERT_TRUE(test::eventually([&] { return flood.connects() >= 1500; }, 60s))
        << flood.connects();
    expect_health_and_a_paced_client_answered(10);
}

TEST_F(SlowBodies, AThousandTricklingPastWhatTheGateReads) {
    test::FloodClients flood(
        port,
        {.sockets = 1000, .threads = 2, .on_connect = slow_body_head(64 * 1024), .trickle = 1s});
    ASSERT_TRUE(test::eventually([&] { return flood.sending() >= 1000; }, 30s)) << flood.sending();
    expect_health_and_a_paced_client_answered(10);
    ASSERT_TRUE(test::eventually([&] { return flood.connects() >= 1500; }, 60s))
        << flood.connects();
    expect_health_and_a_paced_client_answered(10);
}

}  // namespace
}  // namespace wim_dax::app
