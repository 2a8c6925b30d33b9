// Local clients that try to wear the API out, on real sockets: token-less bodies trickled or
// sent by the hundred mebibytes, headers sent a byte a second, headers whose lines the HTTP
// library would read on without end, thousands of idle connections, bodies past their row's
// limit and bodies of no declared length. Legitimate callers must go on being served at once.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api_test_server.h"
#include "http_api/header_gate.h"
#include "support/eventually.h"
#include "support/paced_client.h"

namespace wim_dax::http_api {
namespace {

using namespace std::chrono_literals;
using wim_dax::test::PacedClient;
using wim_dax::test::PacedRequest;

constexpr std::size_t kMiB = 1 << 20;
// A hang guard for an answer that comes at once: far below the ten seconds of the header's
// deadline, which a worker held by a hostile client would wait out.
constexpr auto kAtOnce = 3s;

// A request and the answer that refuses it.
struct RefusedRequest {
    const char* name;
    PacedRequest request;
    int status;
    std::string body;
};

std::string post_head(const std::string& path, const std::string& extra_headers) {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra_headers + "\r\n";
}

std::size_t answers_in(const std::string& bytes) {
    std::size_t count = 0;
    for (auto at = bytes.find("HTTP/1.1 "); at != std::string::npos;
         at = bytes.find("HTTP/1.1 ", at + 1)) {
        ++count;
    }
    return count;
}

// A token holder's request, timed from connect to the whole answer.
std::pair<int, std::chrono::milliseconds> timed_schema(test::ApiTestServer& api) {
    const auto started = std::chrono::steady_clock::now();
    const auto answer = test::raw_exchange(
        api.port, "GET /v1/settings/schema HTTP/1.1\r\nHost: 127.0.0.1\r\nx-wim-dax-api-token: " +
                      api.token() + "\r\nConnection: close\r\n\r\n");
    return {test::raw_status(answer), std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - started)};
}

TEST(HttpApiHostileClients, TokenlessSlowAndLargeBodiesLeaveATokenHolderServed) {
    test::ApiTestServer api;
    (void)api.token();
    const std::size_t resident_at_start = wim_dax::test::resident_bytes();
    std::vector<std::unique_ptr<PacedClient>> hostile;
    for (int i = 0; i < 16; ++i) {
        hostile.push_back(std::make_unique<PacedClient>(
            api.port, PacedRequest{.head = post_head("/v1/settings/patch",
                                                     "Content-Type: application/json\r\n"
                                                     "Content-Length: 100000\r\n"),
                                   .filler = 100000,
                                   .pace = 100ms}));
    }
    for (int i = 0; i < 8; ++i) {
        hostile.push_back(std::make_unique<PacedClient>(
            api.port, PacedRequest{.head = post_head("/v1/transcribe",
                                                     "Content-Type: multipart/form-data; "
                                                     "boundary=x\r\nContent-Length: " +
                                                         std::to_string(100 * kMiB) + "\r\n"),
                                   .filler = 100 * kMiB,
                                   .chunk = kMiB}));
    }
    for (int i = 0; i < 5; ++i) {
        const auto [status, took] = timed_schema(api);
        EXPECT_NE(status, 0);
        EXPECT_NE(status, 401);
        EXPECT_LT(took, kAtOnce) << "round " << i;
        std::this_thread::sleep_for(100ms);
    }
    for (const auto& client : hostile) {
        ASSERT_TRUE(client->heard_within(kAtOnce));
        EXPECT_EQ(test::raw_status(client->answer()), 401) << client->answer();
        EXPECT_LT(client->sent(), 16 * kMiB) << "the server never read the body";
    }
    EXPECT_LT(wim_dax::test::resident_bytes(), resident_at_start + 50 * kMiB);
}

std::chrono::milliseconds timed_health(test::ApiTestServer& api) {
    const auto started = std::chrono::steady_clock::now();
    const auto answer = test::raw_exchange(
        api.port, "GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(test::raw_status(answer), 200) << answer;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 started);
}

std::size_t open_descriptors() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                      std::filesystem::directory_iterator()));
}

// Lines the library skips or reads to their end, however long: each is answered from the gate,
// before any worker reads a byte of it, while the token holder goes on being served.
TEST(HttpApiHostileClients, HeaderLinesTheLibraryWouldReadOnAreRefusedAtTheGate) {
    test::ApiTestServer api;
    (void)api.token();
    const std::size_t resident_at_start = wim_dax::test::resident_bytes();
    const std::string health = "GET /v1/health HTTP/1.1\r\n";
    const std::string lf_only = R"({"error":"A request header line does not end with CRLF."})";
    const RefusedRequest cases[] = {
        {"an LF-only end, then a byte every 3 s",
         {.head = health + "X: y\n\n", .paced = "abcdefgh", .pace = 3s},
         400,
         lf_only},
        {"an LF-only line before a CRLF end", {.head = health + "X: y\n\r\n"}, 400, lf_only},
        {"an LF-only end, then a line of 250 MiB",
         {.head = health + "X: y\n\n", .filler = 250 * kMiB, .chunk = kMiB},
         400,
         lf_only},
        {"a header line without end",
         {.head = health + "X: ", .filler = 250 * kMiB, .chunk = kMiB},
         431,
         R"({"error":"A request header line is longer than 8192 bytes."})"},
        {"a request line without end",
         {.head = "GET /", .filler = 250 * kMiB, .chunk = kMiB},
         414,
         R"({"error":"The request line is longer than 8192 bytes."})"},
    };
    for (const auto& c : cases) {
        std::vector<std::unique_ptr<PacedClient>> hostile;
        for (int i = 0; i < 40; ++i) {
            hostile.push_back(std::make_unique<PacedClient>(api.port, c.request));
        }
        const auto [status, took] = timed_schema(api);
        EXPECT_EQ(status, 503) << c.name << ": past the token, no settings here";
        EXPECT_LT(took, kAtOnce) << c.name;
        for (const auto& client : hostile) {
            ASSERT_TRUE(client->heard_within(kAtOnce)) << c.name;
            EXPECT_TRUE(wim_dax::test::eventually([&] { return client->closed(); })) << c.name;
            EXPECT_EQ(test::raw_status(client->answer()), c.status) << c.name;
            EXPECT_EQ(test::raw_body(client->answer()), c.body) << c.name;
            EXPECT_LT(client->sent(), 16 * kMiB) << c.name << ": the server read on";
        }
        EXPECT_LT(wim_dax::test::resident_bytes(), resident_at_start + 50 * kMiB) << c.name;
    }
}

// Thousands of connections that never send a byte, opened while token-less clients try to hold
// every worker: the server keeps a bounded number of them open and serves the others at once.
TEST(HttpApiHostileClients, ThousandsOfIdleConnectionsLeaveTheServerBoundedAndAnswering) {
    constexpr int kIdle = 3000;
    test::ApiTestServer api;
    (void)api.token();
    const std::size_t resident_at_start = wim_dax::test::resident_bytes();
    const std::size_t descriptors_at_start = open_descriptors();
    std::vector<std::unique_ptr<PacedClient>> holders;
    for (int i = 0; i < 40; ++i) {
        holders.push_back(std::make_unique<PacedClient>(
            api.port,
            PacedRequest{
                .head = "GET /v1/health HTTP/1.1\r\nX: y\n\n", .paced = "ab", .pace = 3s}));
    }
    std::vector<int> idle;
    for (int i = 0; i < kIdle; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = test::loopback_address(api.port);
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0)
            << "connection " << i;
        idle.push_back(fd);
    }
    for (int i = 0; i < 3; ++i) {
        const auto [status, took] = timed_schema(api);
        EXPECT_EQ(status, 503) << "round " << i << ": past the token, no settings here";
        EXPECT_LT(took, kAtOnce) << "round " << i;
        EXPECT_LT(timed_health(api), kAtOnce) << "round " << i;
    }
    // Ours: the idle sockets and the holders'; the rest are the server's.
    const std::size_t servers = open_descriptors() - idle.size() - holders.size();
    EXPECT_LT(servers, descriptors_at_start + kMaxWaitingConnections + 100);
    EXPECT_LT(wim_dax::test::resident_bytes(), resident_at_start + 50 * kMiB);
    for (const int fd : idle) {
        ::close(fd);
    }
}

// A token holder's large bodies, each read into one buffer of its declared length: grown by
// appends, every body would be held about twice at its peak.
TEST(HttpApiHostileClients, LargeBodiesOfATokenHolderPeakAtTheirOwnSize) {
    constexpr std::size_t kBody = 100 * kMiB;
    test::ApiTestServer api;
    const std::string head =
        post_head("/v1/transcribe", "x-wim-dax-api-token: " + api.token() +
                                        "\r\nContent-Type: multipart/form-data; boundary=x\r\n"
                                        "Content-Length: " +
                                        std::to_string(kBody) + "\r\n");
    wim_dax::test::reset_peak_resident_bytes();
    const std::size_t peak_at_start = wim_dax::test::peak_resident_bytes();
    std::vector<std::unique_ptr<PacedClient>> uploads;
    for (int i = 0; i < 2; ++i) {
        uploads.push_back(std::make_unique<PacedClient>(
            api.port, PacedRequest{.head = head, .filler = kBody, .chunk = kMiB}));
    }
    for (const auto& upload : uploads) {
        ASSERT_TRUE(upload->heard_within(60s));
        EXPECT_EQ(test::raw_status(upload->answer()), 400) << "a form without its delimiter";
    }
    EXPECT_LT(wim_dax::test::peak_resident_bytes() - peak_at_start,
              uploads.size() * kBody * 13 / 10);
}

// MCP bodies larger than any recording the transcription tool takes are refused from their
// header, however many come at once: nothing of them is read or held.
TEST(HttpApiHostileClients, McpBodiesPastTheRecordingLimitAreRefusedUnread) {
    constexpr std::size_t kBody = 100 * kMiB;
    test::ApiTestServer api;
    const std::string head =
        post_head("/mcp", "x-wim-dax-api-token: " + api.token() +
                              "\r\nContent-Type: application/json\r\nContent-Length: " +
                              std::to_string(kBody) + "\r\n");
    wim_dax::test::reset_peak_resident_bytes();
    const std::size_t peak_at_start = wim_dax::test::peak_resident_bytes();
    std::vector<std::unique_ptr<PacedClient>> bodies;
    for (int i = 0; i < 8; ++i) {
        bodies.push_back(std::make_unique<PacedClient>(
            api.port, PacedRequest{.head = head, .filler = kBody, .chunk = kMiB}));
    }
    for (const auto& body : bodies) {
        ASSERT_TRUE(body->heard_within(5s));
        EXPECT_EQ(test::raw_status(body->answer()), 413) << body->answer();
        EXPECT_LT(body->sent(), 16 * kMiB) << "the server never read the body";
    }
    EXPECT_LT(wim_dax::test::peak_resident_bytes() - peak_at_start, 50 * kMiB);
}

TEST(HttpApiHostileClients, SlowHeadersLeaveHealthAnsweringUntilTheirDeadlineClosesThem) {
    test::ApiTestServer api;
    std::vector<std::unique_ptr<PacedClient>> slow;
    for (int i = 0; i < 40; ++i) {
        slow.push_back(std::make_unique<PacedClient>(
            api.port, PacedRequest{.paced = "GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
                                   .pace = 1s}));
    }
    for (int i = 0; i < 10; ++i) {
        const auto started = std::chrono::steady_clock::now();
        const auto answer = test::raw_exchange(
            api.port, "GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(test::raw_status(answer), 200) << "round " << i;
        EXPECT_LT(std::chrono::steady_clock::now() - started, kAtOnce) << "round " << i;
        std::this_thread::sleep_for(300ms);
    }
    for (const auto& client : slow) {
        ASSERT_TRUE(client->heard_within(30s)) << "the header's deadline closes it";
        EXPECT_EQ(test::raw_status(client->answer()), 408);
        EXPECT_EQ(test::raw_body(client->answer()),
                  R"({"error":"The request header did not arrive within 10 seconds."})");
    }
}

// A token holder's body sent a byte at a time is cut off long before the request's deadline of
// a minute: a small one at the gate's deadline, the rest of a larger one once a window of the
// pace has brought too little.
TEST(HttpApiHostileClients, SlowBodiesAreCutOffByTheGateOrByThePace) {
    test::ApiTestServer api;
    const auto head = [&](std::size_t length) {
        return "POST /v1/settings/patch HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
               "application/json\r\nx-wim-dax-api-token: " +
               api.token() + "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
    };
    const struct {
        const char* name;
        std::string head;
        int status;
        std::string body;
    } cases[] = {
        {"a small body", head(1000), 408,
         R"({"error":"The request body did not arrive within 10 seconds."})"},
        {"past what the gate reads", head(kMiB) + std::string(2 * kGateBodyBytes, ' '), 400,
         R"({"error":"The request body was cut short or did not arrive in time."})"},
    };
    std::vector<std::unique_ptr<PacedClient>> slow;
    for (const auto& c : cases) {
        slow.push_back(std::make_unique<PacedClient>(
            api.port, PacedRequest{.head = c.head, .filler = kMiB, .pace = 500ms}));
    }
    for (std::size_t i = 0; i < slow.size(); ++i) {
        // Half the request's deadline: one that was read until it gave up would not be heard.
        ASSERT_TRUE(slow[i]->heard_within(30s)) << cases[i].name;
        EXPECT_EQ(test::raw_status(slow[i]->answer()), cases[i].status) << cases[i].name;
        EXPECT_EQ(test::raw_body(slow[i]->answer()), cases[i].body) << cases[i].name;
    }
}

TEST(HttpApiHostileClients, RefusedBodiesAreAnsweredAtOnceAndOnlyOnce) {
    test::ApiTestServer api;
    const std::string token = "x-wim-dax-api-token: " + api.token() + "\r\n";
    const std::string json = "Content-Type: application/json\r\n";
    std::string chunked_past_limit =
        "100000\r\n" + std::string(kMiB, ' ') + "\r\n1\r\n \r\n0\r\n\r\n";
    const RefusedRequest cases[] = {
        {"declared past the limit, sent at once",
         {.head = post_head("/v1/settings/patch", token + json + "Content-Length: 2097152\r\n"),
          .filler = 2 * kMiB,
          .chunk = 64 * 1024},
         413,
         R"({"error":"The request body is larger than the 1048576 bytes this route accepts."})"},
        {"chunked past the limit",
         {.head = post_head("/v1/settings/patch", token + json + "Transfer-Encoding: chunked\r\n"),
          .paced = chunked_past_limit,
          .chunk = 64 * 1024},
         413,
         R"({"error":"The request body is larger than the 1048576 bytes this route accepts."})"},
        {"no length",
         {.head = post_head("/v1/dictation/toggle", token + json), .paced = "{}", .chunk = 2},
         411,
         R"({"error":"A request body needs a Content-Length header or chunked transfer encoding."})"},
        {"a length that is no number",
         {.head = post_head("/v1/dictation/toggle", token + json + "Content-Length: 2x\r\n")},
         400,
         R"({"error":"The Content-Length header is not a number."})"},
        {"no token, waiting to send its upload",
         {.head =
              post_head("/v1/transcribe", "Expect: 100-continue\r\nContent-Length: 52428800\r\n")},
         401,
         R"({"error":"missing or invalid x-wim-dax-api-token"})"},
    };
    for (const auto& c : cases) {
        PacedClient client(api.port, c.request);
        ASSERT_TRUE(client.heard_within(kAtOnce)) << c.name;
        EXPECT_LT(*client.answer_delay(), kAtOnce) << c.name;
        const auto closes_by = std::chrono::steady_clock::now() + 2s;
        while (!client.closed() && std::chrono::steady_clock::now() < closes_by) {
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_TRUE(client.closed()) << c.name << ": the rest is never read";
        const std::string answer = client.answer();
        EXPECT_EQ(answers_in(answer), 1u) << c.name << ": " << answer;
        EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << c.name;
        EXPECT_EQ(answer.find("Keep-Alive"), std::string::npos) << c.name;
        EXPECT_EQ(test::raw_status(answer), c.status) << c.name;
        EXPECT_EQ(test::raw_body(answer), c.body) << c.name;
    }
}

// A connection read to its end goes back to wait for its next request: two requests sent in
// one write get two answers, and the second waits for no one.
TEST(HttpApiHostileClients, AConnectionReadToItsEndCarriesTheNextRequest) {
    test::ApiTestServer api;
    const std::string token = "x-wim-dax-api-token: " + api.token() + "\r\n";
    const std::string body = R"({"text":"x"})";
    PacedClient client(
        api.port,
        PacedRequest{.head =
                         post_head("/v1/refine/preview", token +
                                                             "Content-Type: application/json\r\n"
                                                             "Content-Length: " +
                                                             std::to_string(body.size()) + "\r\n") +
                         body + "GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"});
    // Until the second answer's body is in: its head may come in a write of its own.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (client.answer().find(R"({"status":"ok")") == std::string::npos &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(answers_in(client.answer()), 2u) << client.answer();
    EXPECT_FALSE(client.closed());
    EXPECT_NE(client.answer().find(R"({"status":"ok")"), std::string::npos) << client.answer();
}

}  // namespace
}  // namespace wim_dax::http_api
