/*
 * Checks the fake HTTP server with a real httplib client over the loopback interface. Each test
 * starts and scripts servers of its own, sends requests through client_for and checks what the
 * client got; several also check what the server recorded. No server outlives its test or is
 * shared, so request counts can be compared exactly. The stall and delay tests measure elapsed
 * time as well, with some tolerance.
 */
#include "support/fake_http_server.h"

#include <httplib.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace wim_dax::test {
namespace {

using namespace std::chrono_literals;

// The timeouts turn a server that does not answer into a failed result instead of a hanging test.
// The 5 s for reading lie well above the scripted delays.
httplib::Client client_for(const FakeHttpServer& server) {
    httplib::Client client("127.0.0.1", server.port());
    client.set_connection_timeout(2s);
    client.set_read_timeout(5s);
    return client;
}

TEST(FakeHttpServer, ClientGetsTheScriptedAnswerAndServerRecordsTheRequest) {
    FakeHttpServer server;
    server.on("POST", "/v1/chat/completions",
              ScriptedResponse{
                  .status = 201, .body = R"({"id":"c1"})", .headers = {{"x-request-id", "abc"}}});

    auto client = client_for(server);
    const auto result =
        client.Post("/v1/chat/completions?stream=false", {{"Authorization", "Bearer k"}},
                    R"({"model":"m"})", "application/json");

    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, 201);
    EXPECT_EQ(result->body, R"({"id":"c1"})");
    EXPECT_EQ(result->get_header_value("x-request-id"), "abc");
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");

    // Found without "?stream=false", because httplib splits the query from the path; the parameter
    // is checked in `query` below.
    const auto received = server.requests("POST", "/v1/chat/completions");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].body, R"({"model":"m"})");
    EXPECT_EQ(received[0].header("authorization"), "Bearer k");
    EXPECT_EQ(received[0].query.find("stream")->second, "false");
}

TEST(FakeHttpServer, AnswersInTurnThenRepeatsTheLastAndRefusesWhatIsNotScripted) {
    FakeHttpServer server;
    server.on("GET", "/health", std::vector<ScriptedResponse>{{.status = 503}, {.status = 200}});
    auto client = client_for(server);

    std::vector<int> statuses;
    for (int i = 0; i < 3; ++i) {
        statuses.push_back(client.Get("/health")->status);
    }
    // Two responses serve three requests: the third gets the second answer again.
    EXPECT_EQ(statuses, (std::vector<int>{503, 200, 200}));

    const auto missing = client.Get("/other");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_NE(missing->body.find("GET /other"), std::string::npos);
    // The request without a script is recorded as well: three to /health and one to /other.
    EXPECT_EQ(server.requests().size(), 4u);
}

TEST(FakeHttpServer, HandlerAnswersFromTheRequest) {
    FakeHttpServer server;
    // httplib reads a PUT body itself, while POST goes through a content reader, so this covers
    // the other way a body reaches the record.
    server.on("PUT", "/echo", [](const ReceivedRequest& request) {
        return ScriptedResponse{.content_type = "text/plain", .body = "got " + request.body};
    });
    const auto result = client_for(server).Put("/echo", "abc", "text/plain");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->body, "got abc");
}

TEST(FakeHttpServer, SendsChunkedBodiesPieceByPiece) {
    FakeHttpServer server;
    server.on("GET", "/stream",
              ScriptedResponse{.content_type = "text/event-stream",
                               .chunks = {"data: one\n\n", "data: two\n\n", "data: [DONE]\n\n"},
                               .chunk_delay = 20ms});
    std::vector<std::string> pieces;
    const auto result = client_for(server).Get("/stream", [&](const char* data, size_t size) {
        pieces.emplace_back(data, size);
        return true;
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->get_header_value("Transfer-Encoding"), "chunked");
    std::string joined;
    for (const auto& piece : pieces) {
        joined += piece;
    }
    // The client's reads need not match the server's writes, so the text is compared joined, and
    // the count only has to show that the body did not come all at once.
    EXPECT_EQ(joined, "data: one\n\ndata: two\n\ndata: [DONE]\n\n");
    EXPECT_GE(pieces.size(), 2u) << "the pieces arrive as they are written";
}

TEST(FakeHttpServer, StalledAnswersCanBeTimedOut) {
    const struct {
        const char* name;
        ScriptedResponse response;
        std::string expected_prefix;
    } cases[] = {
        {"before the status line", {.stall = true}, ""},
        {"in the middle of the body", {.chunks = {"partial"}, .stall = true}, "partial"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case: its destructor releases the stalled handler, so the loop can
        // go on after the client's timeout.
        FakeHttpServer server;
        server.on("GET", "/slow", c.response);
        auto client = client_for(server);
        client.set_read_timeout(300ms);

        std::string received;
        const auto started = std::chrono::steady_clock::now();
        const auto result = client.Get("/slow", [&](const char* data, size_t size) {
            received.append(data, size);
            return true;
        });
        const auto waited = std::chrono::steady_clock::now() - started;

        EXPECT_FALSE(result);
        EXPECT_EQ(result.error(), httplib::Error::Read);
        EXPECT_EQ(received, c.expected_prefix);
        // The lower bound sits a little under the 300 ms timeout to allow for timer tolerance; the
        // upper one, below client_for's 5 s, shows that the shorter timeout took effect.
        EXPECT_GE(waited, 250ms);
        EXPECT_LT(waited, 3s);
    }
}

TEST(FakeHttpServer, LeavesRangesToTheScriptAndAnswersHeadWithoutBody) {
    FakeHttpServer server;
    auto body = std::make_shared<const std::string>("0123456789");
    server.on("GET", "/file", ScriptedResponse{.content_type = "text/plain", .shared_body = body});
    // GET and HEAD need a route each, even on the same path; without this one the HEAD request
    // would get 404.
    server.on("HEAD", "/file",
              ScriptedResponse{.content_type = "text/plain",
                               .body = "0123456789",
                               .headers = {{"x-linked-size", "10"}}});
    auto client = client_for(server);

    const auto ranged = client.Get("/file", {{"Range", "bytes=4-"}});
    ASSERT_TRUE(ranged);
    // Had httplib applied the range itself, the client would see status 206 and "456789".
    EXPECT_EQ(ranged->status, 200);
    EXPECT_EQ(ranged->body, "0123456789") << "the script, not the server, answers a range";
    // Only the parsed ranges are dropped before answering; the header stays in the record for a
    // handler or test to read.
    EXPECT_EQ(server.requests("GET", "/file")[0].header("range"), "bytes=4-");

    const auto head = client.Head("/file");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->body, "");
    EXPECT_EQ(head->get_header_value("x-linked-size"), "10");
    EXPECT_EQ(server.requests("HEAD", "/file").size(), 1u);
}

TEST(FakeHttpServer, DeclaredLengthLongerThanTheBodyDropsTheConnection) {
    FakeHttpServer server;
    server.on("GET", "/cut", ScriptedResponse{.body = "only ten..", .declared_length = 100});
    std::string received;
    const auto result = client_for(server).Get("/cut", [&](const char* data, size_t size) {
        received.append(data, size);
        return true;
    });
    EXPECT_FALSE(result) << "the answer ends before its declared length";
    // The callback still gets the 10 bytes sent before the cut, although the result as a whole is
    // an error.
    EXPECT_EQ(received, "only ten..");
}

TEST(FakeHttpServer, DelayedAnswerArrivesLate) {
    FakeHttpServer server;
    server.on("GET", "/late", ScriptedResponse{.body = "{}", .delay = 200ms});
    const auto started = std::chrono::steady_clock::now();
    const auto result = client_for(server).Get("/late");
    ASSERT_TRUE(result);
    // Ten milliseconds under the scripted delay, as tolerance for the timers.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 190ms);
    // The request is recorded before its delay begins, so a wait of zero is enough here.
    EXPECT_TRUE(server.wait_for_requests(1, 0ms));
}

}  // namespace
}  // namespace wim_dax::test
