#include "ui/asset_server.h"

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "manifest/app_manifest.h"
#include "support/log_capture.h"
#include "ui/asset_table.h"

namespace wim_dax::ui {
namespace {

using namespace std::chrono_literals;

constexpr const char* kToken = "launch-secret";

// The serve loop on a port of its own, stopped at the end of the test.
class AssetServer : public testing::Test {
protected:
    void SetUp() override {
        auto bound = bind_loopback_listener(0);
        ASSERT_TRUE(bound) << bound.error();
        port_ = bound->port;
        listener_fd_ = bound->socket.get();
        thread_ = std::thread([this, socket = std::make_shared<posix::UniqueFd>(
                                         std::move(bound->socket))]() mutable {
            serve_asset_request(std::move(*socket), port_,
                                {.resolver = {std::string(manifest::content_security_policy()), {}},
                                 .page_token = kToken,
                                 .stop = &stop_});
        });
    }
    void TearDown() override {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    httplib::Client client() const {
        httplib::Client client("127.0.0.1", port_);
        client.set_connection_timeout(2s);
        client.set_read_timeout(5s);
        return client;
    }

    test::LogCapture logs_;
    std::uint16_t port_ = 0;
    int listener_fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(AssetServer, TheRootAnswersTheMainPageWithItsHeaders) {
    auto cli = client();
    const auto answer = cli.Get("/");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, *find_embedded_asset("/index.html"));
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
    EXPECT_EQ(get->body, *find_embedded_asset("/assets/placeholder.js"));
    EXPECT_EQ(post->body, get->body);
    EXPECT_EQ(head->body, "");
    for (const auto* answer : {&*get, &*post, &*head}) {
        EXPECT_EQ(answer->status, 200);
        EXPECT_EQ(answer->get_header_value("Content-Type"), "text/javascript");
        EXPECT_FALSE(answer->has_header("Content-Security-Policy")) << "scripts get no policy";
        EXPECT_EQ(answer->get_header_value("Content-Length"),
                  get->get_header_value("Content-Length"));
    }
}

TEST_F(AssetServer, AClosedListenerIsBoundAgainOnTheSamePort) {
    ASSERT_EQ(::shutdown(listener_fd_, SHUT_RDWR), 0);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!logs_.contains("Asset server accept loop ended; rebinding 127.0.0.1:" +
                           std::to_string(port_)) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(logs_.contains("accept loop ended"));
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (const auto answer = client().Get("/")) {
            status = answer->status;
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(status, 200) << "service resumes on port " << port_;
}

TEST(AssetServerBind, BusyPortsAreSkippedWithOneWarningEach) {
    test::LogCapture logs;
    auto busy = bind_loopback_listener(0);
    auto free_now = bind_loopback_listener(0);
    ASSERT_TRUE(busy && free_now);
    const std::uint16_t free_port = free_now->port;
    free_now->socket = posix::UniqueFd();

    const std::array<std::uint16_t, 2> ports{busy->port, free_port};
    auto bound = bind_asset_server(ports);
    ASSERT_TRUE(bound) << bound.error();
    EXPECT_EQ(bound->port, free_port);
    EXPECT_EQ(logs.count(log::Level::Warn, "Asset server could not bind 127.0.0.1:"), 1u);
    EXPECT_TRUE(logs.contains("Asset server could not bind 127.0.0.1:" +
                              std::to_string(busy->port) + ": Address already in use"));

    const std::array<std::uint16_t, 2> taken{busy->port, bound->port};
    const auto none = bind_asset_server(taken);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "all candidate asset server ports are in use: [" +
                                std::to_string(busy->port) + ", " + std::to_string(bound->port) +
                                "]");
    EXPECT_EQ(logs.count(log::Level::Warn, "Asset server could not bind 127.0.0.1:"), 3u);
}

TEST(AssetServerHeaders, HeadersWithBytesBeyondAsciiAreLeftOut) {
    test::LogCapture logs;
    AssetHeaders headers;
    add_asset_header(headers, "Content-Type", "text/html");
    add_asset_header(headers, "X-Name", "caf\xc3\xa9");
    EXPECT_EQ(headers, (AssetHeaders{{"Content-Type", "text/html"}}));
    EXPECT_EQ(
        logs.count(log::Level::Warn, "Asset server skipped invalid header X-Name: caf\xc3\xa9"),
        1u);
}

}  // namespace
}  // namespace wim_dax::ui
