// How the running program's local API reads a request's framing: a header is judged as the
// HTTP library reads it, two headers that frame the request are refused, and an upload past
// its limit is refused the same way whether its length was declared or came in chunks.
#include <string>

#include <gtest/gtest.h>

#include "app/test_bridge/running_app_session.h"
#include "support/eventually.h"
#include "support/free_ports.h"
#include "support/paced_client.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;

// Sends hand-written request bytes to the running API and compares each status and body exactly.
// One program instance serves the whole table, with a new connection per case, so a case that left
// the API stuck would show in the ones after it. The port is set, the API enabled and the token
// fetched before the table is built, because the token line is spliced into three of the request
// heads.
constexpr std::size_t kUploadLimit = 134217728;

class LocalApiFramingBinary : public test_bridge::RunningAppSession {
protected:
    void SetUp() override { home_.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"); }

    const std::uint16_t port_ = test::free_loopback_ports(1).front();
};

TEST_F(LocalApiFramingBinary, HeadersAndBodiesAreFramedOneWayOnly) {
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(invoke(1, "set_http_api_port", {{"port", port_}})["status"], "ok");
    EXPECT_EQ(invoke(2, "set_http_api_enabled", {{"enabled", true}})["status"], "ok");
    // Kept as a complete header line with its CRLF, so it can be joined into a request head as it
    // is.
    const std::string token =
        "x-wim-dax-api-token: " + invoke(3, "reveal_http_api_token")["data"].get<std::string>() +
        "\r\n";
    // The clients connect straight away, so the test first waits until the program says that it is
    // listening.
    ASSERT_TRUE(app_->printed("http_api: listening on", 20s, 1)) << app_->output();

    // Neither this head nor the upload one has its closing empty line: each case adds its own
    // framing headers and then ends the head.
    const std::string settings = "POST /v1/settings/patch HTTP/1.1\r\nHost: 127.0.0.1\r\n" + token +
                                 "Content-Type: application/json\r\n";
    const std::string upload = "POST /v1/transcribe HTTP/1.1\r\nHost: 127.0.0.1\r\n" + token +
                               "Content-Type: multipart/form-data; boundary=b\r\n";
    // The number in this text, and the chunk size 8000001 in the table, follow kUploadLimit:
    // 134217728 is 0x8000000, so all three change together.
    const std::string past_the_limit =
        R"({"error":"The request body is larger than the 134217728 bytes this route accepts."})";
    // The numbers are chosen to the byte. The settings body is 30 bytes long, so the second length
    // fits it and the first would cut it after two. The declared upload sends no body, so the
    // length alone must bring the refusal. The chunked one sends the 5 bytes of "--b" and CRLF
    // plus 134217724 of filler, 134217729 in all, one past the limit.
    const struct {
        const char* name;
        test::PacedRequest request;
        int status;
        std::string body;
    } cases[] = {
        {"two lengths, the first one short",
         {.head = settings + "Content-Length: 2\r\nContent-Length: 30\r\n\r\n" +
                  R"({"append_trailing_space":true})"},
         400,
         R"({"error":"The request has more than one Content-Length header."})"},
        {"a loopback Host, then a foreign one",
         {.head = "GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: evil.example\r\n\r\n"},
         400,
         R"({"error":"The request has more than one Host header."})"},
        {"a header that ends with LF alone",
         {.head = "GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1\n\n"},
         400,
         R"({"error":"A request header line does not end with CRLF."})"},
        {"a bare CR inside a header line",
         {.head = "GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1\rX-Other: y\r\n\r\n"},
         400,
         R"({"error":"A request header line holds a bare CR."})"},
        {"a header line past the library's limit",
         {.head = "GET /v1/health HTTP/1.1\r\nX: ", .filler = 16 << 20, .chunk = 1 << 20},
         431,
         R"({"error":"A request header line is longer than 8192 bytes."})"},
        {"an upload declared past the limit",
         {.head = upload + "Content-Length: " + std::to_string(kUploadLimit + 1) + "\r\n\r\n"},
         413,
         past_the_limit},
        {"a chunked upload past the limit",
         {.head = upload + "Transfer-Encoding: chunked\r\n\r\n8000001\r\n--b\r\n",
          .filler = kUploadLimit + 1 - 5,
          .chunk = 1 << 20},
         413,
         past_the_limit},
    };
    for (const auto& c : cases) {
        test::PacedClient client(port_, c.request);
        ASSERT_TRUE(client.heard_within(60s)) << c.name;
        // Waiting for the close before comparing means the answer is complete, and shows that the
        // connection is not kept for another request after a refusal.
        EXPECT_TRUE(test::eventually([&] { return client.closed(); }))
            << c.name << ": closed after its whole answer";
        EXPECT_EQ(test::raw_status(client.answer()), c.status) << c.name << ": " << client.answer();
        EXPECT_EQ(test::raw_body(client.answer()), c.body) << c.name;
    }
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

}  // namespace
}  // namespace wim_dax::app
