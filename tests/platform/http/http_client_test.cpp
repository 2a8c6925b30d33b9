#include "platform/http/http_client.h"

#include <algorithm>
#include <chrono>

#include <gtest/gtest.h>

#include "support/fake_http_server.h"

namespace wim_dax::http {
namespace {

using namespace std::chrono_literals;

TEST(HttpClient, SendsMethodHeadersAndBodyAndReadsTheAnswer) {
    test::FakeHttpServer server;
    server.on("POST", "/app-event",
              test::ScriptedResponse{.status = 202, .body = "taken", .headers = {{"X-Id", "7"}}});
    const auto response = send({.method = "POST",
                                .url = server.base_url() + "/app-event",
                                .headers = {{"Content-Type", "application/json"}, {"X-A", "1"}},
                                .body = R"({"event":"app_launch"})"});
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 202);
    EXPECT_EQ(response->body, "taken");
    EXPECT_NE(
        std::ranges::find(response->headers, std::pair<std::string, std::string>{"X-Id", "7"}),
        response->headers.end());

    const auto received = server.requests("POST", "/app-event");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].body, R"({"event":"app_launch"})");
    EXPECT_EQ(received[0].header("X-A"), "1");
    EXPECT_EQ(received[0].header("Content-Type"), "application/json");
}

TEST(HttpClient, AnErrorStatusIsAnAnswerAndAFileGoesAsAForm) {
    test::FakeHttpServer server;
    server.on("POST", "/v1/transcribe", test::ScriptedResponse{.status = 401, .body = "no"});
    const std::string bytes("RIFF\0\x01\xff", 7);
    const auto response = send({.method = "POST",
                                .url = server.base_url() + "/v1/transcribe",
                                .file = MultipartFile{"file", "audio.wav", "audio/wav", bytes}});
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 401);
    const auto received = server.requests("POST", "/v1/transcribe");
    ASSERT_EQ(received.size(), 1u);
    ASSERT_EQ(received[0].files.size(), 1u);
    EXPECT_EQ(received[0].files[0].field, "file");
    EXPECT_EQ(received[0].files[0].file_name, "audio.wav");
    EXPECT_EQ(received[0].files[0].content_type, "audio/wav");
    EXPECT_EQ(received[0].files[0].content, bytes);
}

TEST(HttpClient, GivesUpAtItsTimeLimit) {
    test::FakeHttpServer server;
    server.on("GET", "/slow", test::ScriptedResponse{.stall = true});
    const auto started = std::chrono::steady_clock::now();
    const auto response = send({.url = server.base_url() + "/slow", .timeout = 300ms});
    const auto waited = std::chrono::steady_clock::now() - started;
    server.release_stalls();
    ASSERT_FALSE(response);
    EXPECT_TRUE(response.error().starts_with("GET " + server.base_url() + "/slow failed: "))
        << response.error();
    EXPECT_GE(waited, 300ms);
    EXPECT_LT(waited, 3s);
}

TEST(HttpClient, NoServerIsAnError) {
    int port = 0;
    {
        test::FakeHttpServer closed;
        port = closed.port();
    }
    const auto response = send({.url = "http://127.0.0.1:" + std::to_string(port) + "/v1/health"});
    ASSERT_FALSE(response);
    EXPECT_NE(response.error().find("failed: "), std::string::npos);
}

}  // namespace
}  // namespace wim_dax::http
