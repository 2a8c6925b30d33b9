/*
 * Sends requests written out byte by byte to a test server and checks which are refused, with what
 * message and in what order the checks run. Raw text lets a test repeat, fold or misspell headers
 * that an ordinary client would tidy up. The status shows how far a request came: 400, 501 or 403
 * from the header checks, 401 from the token, anything later from the route. Two tests keep the
 * server busy, one with slow bodies and one with a held token lookup, and there the order of the
 * steps and the time limits carry the proof.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api_test_server.h"
#include "http_api/body_arrival.h"
#include "http_api/loopback_names.h"
#include "http_api/request_slots.h"
#include "support/eventually.h"
#include "support/paced_client.h"

namespace wim_dax::http_api {
namespace {

using namespace std::chrono_literals;
using test::raw_body;
using test::raw_exchange;
using test::raw_status;

// Each header passed in must end with its own line break, and Host is not added, so a test decides
// whether to send one. A body, if there is one, is appended to the result by the caller.
std::string request(const std::string& request_line, const std::string& headers) {
    return request_line + "\r\n" + headers + "Connection: close\r\n\r\n";
}

TEST(RequestGuards, OnlyLoopbackHostsReachTheRoutes) {
    test::ApiTestServer api;
    struct Case {
        const char* host_header;
        int status;
    };
    const Case cases[] = {
        {"Host: 127.0.0.1\r\n", 200},
        {"Host: 127.0.0.1:8978\r\n", 200},
        {"Host: LOCALHOST:1\r\n", 200},
        {"Host: [::1]:8978\r\n", 200},
        {"Host: [::1]\r\n", 200},
        {"Host: evil.example\r\n", 403},
        {"Host: evil.example:8978\r\n", 403},
        {"Host: localhost.example.com\r\n", 403},
        {"Host: 127.0.0.2\r\n", 403},
        {"Host: 127.0.0.1.nip.io\r\n", 403},
        {"Host: [::2]:80\r\n", 403},
    };
    for (const Case& c : cases) {
        const auto answer =
            raw_exchange(api.port, request("GET /v1/health HTTP/1.1", c.host_header));
        EXPECT_EQ(raw_status(answer), c.status) << c.host_header;
        if (c.status == 403) {
            EXPECT_EQ(raw_body(answer),
                      R"({"error":"Requests with a non-loopback Host are not allowed."})");
        }
    }
    // HTTP/1.0 does not require a Host header, so a request without one is legitimate there.
    EXPECT_EQ(raw_status(raw_exchange(api.port, request("GET /v1/health HTTP/1.0", ""))), 200)
        << "a request without Host passes";
}

// The token sent is the right one, so the 403 has nothing to do with credentials.
TEST(RequestGuards, AForeignHostIsRefusedBeforeItsBodyIsRead) {
    test::ApiTestServer api;
    const auto started = std::chrono::steady_clock::now();
    // The body announced is never sent: an answer that waited for it would come only when the
    // server's read gives up.
    const auto answer =
        raw_exchange(api.port,
                     request("POST /v1/settings HTTP/1.1",
                             "Host: rebind.example\r\nContent-Type: application/json\r\n"
                             "Content-Length: 1000\r\nx-wim-dax-api-token: " +
                                 api.token() + "\r\n"),
                     3s);
    EXPECT_EQ(raw_status(answer), 403);
    // Shorter than the 3 seconds the exchange may take, so an answer that came just as the client
    // was about to give up would still fail.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

// Two of a header that frames the request could be read one way here and another way by a
// proxy in front: refused from the headers, whichever value comes first, token or not.
TEST(RequestGuards, TwoContentLengthOrTwoHostHeadersAreRefused) {
    test::ApiTestServer api;
    const std::string token = "x-wim-dax-api-token: " + api.token() + "\r\n";
    const std::string json = "Content-Type: application/json\r\n";
    const std::string two_lengths =
        R"({"error":"The request has more than one Content-Length header."})";
    const std::string two_hosts = R"({"error":"The request has more than one Host header."})";
    // The body is 12 bytes long. Going by the first length of 2, a reader would stop after the
    // opening brace and quote and take the other 10 bytes for the start of a new request. Two
    // equal lengths are refused as well, and names are matched whatever their case. The GET
    // without a token gets 400 and not 401, so this check comes before the token.
    const struct {
        const char* name;
        std::string request;
        std::string body;
    } cases[] = {
        {"two lengths, the first one short",
         request(
             "POST /v1/refine/preview HTTP/1.1",
             "Host: 127.0.0.1\r\n" + token + json + "Content-Length: 2\r\nContent-Length: 12\r\n") +
             R"({"text":"x"})",
         two_lengths},
        {"two equal lengths",
         request("POST /v1/refine/preview HTTP/1.1",
                 "Host: 127.0.0.1\r\n" + token + json +
                     "Content-Length: 12\r\ncontent-length: 12\r\n") +
             R"({"text":"x"})",
         two_lengths},
        {"two lengths on a GET without a token",
         request("GET /v1/settings HTTP/1.1",
                 "Host: 127.0.0.1\r\nContent-Length: 0\r\nContent-Length: 5\r\n"),
         two_lengths},
        {"a loopback Host, then a foreign one",
         request("GET /v1/health HTTP/1.1", "Host: 127.0.0.1\r\nHost: evil.example\r\n"),
         two_hosts},
        {"the same Host twice",
         request("GET /v1/settings HTTP/1.1",
                 "Host: 127.0.0.1\r\n" + token + "HOST: 127.0.0.1\r\n"),
         two_hosts},
    };
    for (const auto& c : cases) {
        const auto answer = raw_exchange(api.port, c.request);
        EXPECT_EQ(raw_status(answer), 400) << c.name << ": " << answer;
        EXPECT_EQ(raw_body(answer), c.body) << c.name;
    }
}

// Each header as the library reads it: a line it would read under another name, or a value it
// would cut or trim otherwise, is refused before any check could pass it, and a coding that
// is not chunked is never read as a body of no length.
TEST(RequestGuards, HeadersTheLibraryWouldReadOtherwiseAreRefused) {
    test::ApiTestServer api;
    const std::string token = "x-wim-dax-api-token: " + api.token() + "\r\n";
    const std::string patch = "POST /v1/settings/patch HTTP/1.1";
    const std::string json = "Content-Type: application/json\r\n";
    const std::string body = R"({"history_limit":7})";
    // All rows carry the right token, so no refusal here is about credentials. The row with the
    // NUL gives its length, 31, explicitly, because a string built from a plain literal would end
    // at the NUL: 15 bytes before it, the NUL, 13 after it and the line break. The gzip row states
    // a correct Content-Length and is still refused. In the last row each header would be fine
    // alone, and the body is a complete, empty chunked one.
    const struct {
        const char* name;
        std::string request;
        int status;
        std::string body;
    } cases[] = {
        {"chunked with a vertical tab, the body unframed",
         request(patch, "Host: 127.0.0.1\r\n" + token + json + "Transfer-Encoding: chunked\v\r\n") +
             body,
         400, R"({"error":"A request header value holds a control character."})"},
        {"a Host with white space before its colon",
         request("GET /v1/settings HTTP/1.1", "Host : evil.example\r\n" + token), 400,
         R"({"error":"A request header name is followed by white space before its colon."})"},
        {"a second Host written so",
         request("GET /v1/settings HTTP/1.1", "Host: 127.0.0.1\r\nHost : evil.example\r\n" + token),
         400, R"({"error":"A request header name is followed by white space before its colon."})"},
        {"a folded Host",
         request("GET /v1/settings HTTP/1.1", "Host: 127.0.0.1\r\n evil.example\r\n" + token), 400,
         R"({"error":"A request header line is folded onto the line before it."})"},
        {"a Host cut at a NUL",
         request("GET /v1/settings HTTP/1.1",
                 std::string("Host: 127.0.0.1\0.evil.example\r\n", 31) + token),
         400, R"({"error":"A request header value holds a control character."})"},
        {"an Origin with white space before its colon",
         request("GET /v1/settings HTTP/1.1",
                 "Host: 127.0.0.1\r\nOrigin : http://evil.example\r\n" + token),
         400, R"({"error":"A request header name is followed by white space before its colon."})"},
        {"a coding other than chunked, with a length",
         request(patch, "Host: 127.0.0.1\r\n" + token + json +
                            "Transfer-Encoding: gzip\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n") +
             body,
         501,
         R"({"error":"The request's Transfer-Encoding is not chunked, the only coding this server reads."})"},
        {"two Transfer-Encoding headers",
         request(patch, "Host: 127.0.0.1\r\n" + token + json +
                            "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n") +
             "0\r\n\r\n",
         400, R"({"error":"The request has more than one Transfer-Encoding header."})"},
    };
    for (const auto& c : cases) {
        const auto answer = raw_exchange(api.port, c.request);
        EXPECT_EQ(raw_status(answer), c.status) << c.name << ": " << answer;
        EXPECT_EQ(raw_body(answer), c.body) << c.name;
    }
}

TEST(RequestGuards, AForeignOriginIsRefusedBeforeTheTokenIsCompared) {
    test::ApiTestServer api;
    const std::string token = "x-wim-dax-api-token: " + api.token() + "\r\n";
    struct Case {
        const char* origin;
        const char* credentials;  // "token" or none
        int status;
    };
    // A 503 is the route's own answer on this server, so it shows that both the origin and the
    // token were accepted. The first two rows differ only in the token and get the same 403, so a
    // foreign page learns nothing about whether a token is right. An Origin of blanks counts as
    // none, and a loopback origin does not replace the token, as the 401 shows.
    const Case cases[] = {
        {"Origin: http://evil.example\r\n", "", 403},
        {"Origin: http://evil.example\r\n", "token", 403},
        {"Origin: https://localhost.example.com\r\n", "token", 403},
        {"Origin: http://127.0.0.2:8978\r\n", "token", 403},
        {"Origin: Null\r\n", "token", 403},
        {"Origin: file:///tmp/page.html\r\n", "token", 403},
        {"Origin: http://LOCALHOST:8080\r\n", "token", 503},
        {"Origin: http://[::1]:8080\r\n", "token", 503},
        {"Origin: localhost:5173\r\n", "token", 503},
        {"Origin: null\r\n", "token", 403},
        {"Origin: http://localhost\xC3\xA9:8080\r\n", "token", 403},
        {"Origin: \xC3\xA9vil\r\n", "token", 403},
        {"Origin:   \r\n", "token", 503},
        {"Origin: http://127.0.0.1:8978\r\n", "", 401},
    };
    for (const Case& c : cases) {
        // The word "token" in a row is a marker, exchanged here for the header with the server's
        // real token.
        const std::string headers = std::string("Host: 127.0.0.1\r\n") + c.origin +
                                    (std::string(c.credentials) == "token" ? token : "");
        const auto answer =
            raw_exchange(api.port, request("GET /v1/settings/schema HTTP/1.1", headers));
        EXPECT_EQ(raw_status(answer), c.status) << c.origin << c.credentials;
        if (c.status == 403) {
            EXPECT_EQ(raw_body(answer),
                      R"({"error":"Requests with a non-loopback Origin are not allowed."})");
        }
    }
    EXPECT_EQ(raw_status(raw_exchange(
                  api.port, request("GET /v1/health HTTP/1.1", "Origin: http://evil.example\r\n"))),
              200)
        << "health never reaches the guard";
}

// Sixteen token holders whose bodies keep a good pace, each larger than the gate reads for a
// worker, take only the share of threads and slots that bodies still arriving may hold: a
// token holder whose request came whole takes a slot at once, without waiting its patience,
// and health and a caller without the token are answered at once too.
TEST(RequestGuards, BodiesStillArrivingLeaveSlotsForRequestsThatCameWhole) {
    test::ApiTestServer api;
    const std::string token = "x-wim-dax-api-token: " + api.token() + "\r\n";
    // A client sends 4,096 bytes every 100 ms. If the body were short enough to finish during the
    // test, the slots would come free and the checks below would prove nothing.
    constexpr std::size_t kBody = 1'000'000;  // 40 KiB/s: some 25 s, longer than this test
    // Held by pointer, so each client stays where it is in memory while the vector grows.
    std::vector<std::unique_ptr<wim_dax::test::PacedClient>> held;
    for (int i = 0; i < 16; ++i) {
        held.push_back(std::make_unique<wim_dax::test::PacedClient>(
            api.port,
            wim_dax::test::PacedRequest{.head = "POST /v1/settings/patch HTTP/1.1\r\n"
                                                "Host: 127.0.0.1\r\nContent-Type: "
                                                "application/json\r\nContent-Length: " +
                                                std::to_string(kBody) + "\r\n" + token + "\r\n",
                                        .filler = kBody,
                                        .chunk = 4096,
                                        .pace = 100ms}));
    }
    // Every one of them has sent past what the gate reads: their requests are with workers,
    // or queued for one.
    ASSERT_TRUE(wim_dax::test::eventually(
        [&] {
            return std::ranges::all_of(
                held, [](const auto& client) { return client->sent() > 2 * kGateBodyBytes; });
        },
        30s));
    // Started once all sixteen bodies are known to be under way, so it times the three exchanges
    // below and not the build-up.
    const auto started = std::chrono::steady_clock::now();
    // The long limit lets a late answer arrive, so that a wait for a slot shows up in the elapsed
    // time below and not as an empty reply.
    const auto guarded = raw_exchange(
        api.port, request("GET /v1/readiness HTTP/1.1", "Host: 127.0.0.1\r\n" + token), 30s);
    EXPECT_EQ(raw_status(guarded), 200) << guarded;
    EXPECT_EQ(raw_status(raw_exchange(api.port, request("GET /v1/health HTTP/1.1", ""))), 200);
    EXPECT_EQ(raw_status(raw_exchange(
                  api.port, request("GET /v1/readiness HTTP/1.1", "Host: 127.0.0.1\r\n"))),
              401);
    EXPECT_LT(std::chrono::steady_clock::now() - started, kSlotPatience)
        << "none waited for a slot";
    // Also guards the result above: had the server dropped these clients, the quick answers would
    // only show that their slots were free again.
    EXPECT_TRUE(std::ranges::none_of(held, [](const auto& client) { return client->closed(); }))
        << "bodies that keep their pace are not cut off";
}

TEST(RequestGuards, AStopClosesTheListenerAtOnce) {
    // The request waits in the guard's token lookup, which the start's failed one left to it.
    test::ApiTestServer api(test::locked_at_start);
    // Lifts the failure the store had at the start, so the lookup made for the request can go
    // through once it is released.
    api.store->memory().fail_with(std::nullopt);
    // Must come before the request is sent, or the lookup could finish before the stop begins.
    api.store->hold_reads();
    auto in_flight = std::async(std::launch::async, [&] {
        return raw_status(raw_exchange(
            api.port, request("GET /v1/readiness HTTP/1.1", "Host: 127.0.0.1\r\n"), 30s));
    });
    // The stop begins only after the lookup is known to be waiting, so a request is certainly
    // running when it does.
    while (api.store->waiting_reads() == 0) {
        std::this_thread::sleep_for(5ms);
    }
    // Runs on a thread of its own, because the stop may wait for the running request, and that
    // request waits for this thread to release the reads further down.
    auto stopping = std::async(std::launch::async, [&] { stop_server(*api.slot); });
    // Gives the stop time to reach the listener; a connection tried too early could still be
    // accepted.
    std::this_thread::sleep_for(200ms);

    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = test::loopback_address(api.port);
    EXPECT_NE(::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0)
        << "the listener is still open while a request runs";
    ::close(probe);

    // Has to precede both get() calls, since the request, and with it possibly the stop, cannot
    // finish while the reads are held.
    api.store->release_reads();
    stopping.get();
    // The request that was running still gets a proper answer, and it is 401 because it carried no
    // token.
    EXPECT_EQ(in_flight.get(), 401);
}

// Calls the check directly, without a server, which also allows origins that would be awkward to
// send as headers.
TEST(RequestGuards, LoopbackOriginsFollowTheHostRule) {
    struct Case {
        const char* origin;
        bool allowed;
    };
    const Case cases[] = {
        {"", true},
        {"null", false},  // an opaque page: sandboxed, a file or a redirect
        {"NULL", false},
        {"\xC3\xA9vil", false},  // not visible ASCII: no host of this machine
        {"http://127.0.0.1\x80", false},
        {"http://localhost\x7F", false},
        {"http://user@localhost:1", true},
        {"ws://127.0.0.1", true},
        {"http://localhost/path", true},
        {"http://localhost.", false},
        {"http://evil.example@", false},
        {"/just/a/path", false},
        {"http://localhost:port", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_loopback_origin(c.origin), c.allowed) << c.origin;
    }
}

}  // namespace
}  // namespace wim_dax::http_api
