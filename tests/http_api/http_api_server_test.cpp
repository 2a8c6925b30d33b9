#include "http_api/http_api_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "api_test_server.h"
#include "core/version.h"
#include "support/event_recorder.h"
#include "support/free_ports.h"
#include "support/log_capture.h"
#include "support/process.h"

namespace wim_dax::http_api {
namespace {

using test::ApiTestServer;
using test::send;

// A stop that hangs would hold the test for ever: give up on the whole program instead.
void within(std::chrono::seconds limit, std::function<void()> work) {
    std::packaged_task<void()> task(std::move(work));
    auto done = task.get_future();
    std::thread runner(std::move(task));
    if (done.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "Still not done after %llds: the stop hangs.\n",
                     static_cast<long long>(limit.count()));
        std::_Exit(1);
    }
    runner.join();
    done.get();
}

nlohmann::json status(bool running, std::optional<std::uint16_t> port,
                      std::optional<std::string> error) {
    return nlohmann::json{{"running", running},
                          {"port", port ? nlohmann::json(*port) : nlohmann::json(nullptr)},
                          {"error", error ? nlohmann::json(*error) : nlohmann::json(nullptr)}};
}

struct HttpApiServerLifecycle : ::testing::Test {
    wim_dax::test::EventRecorder events;
    wim_dax::test::LogCapture logs;
    secrets::MemorySecretStore store;
    std::shared_ptr<core::LoopbackToken> token = std::make_shared<core::LoopbackToken>(store);
    HttpApiServerSlot slot{events, RouteState(token, {})};
    std::vector<std::uint16_t> ports = wim_dax::test::free_loopback_ports(2);

    std::vector<nlohmann::json> statuses() const { return events.payloads("http-api-status"); }
    bool answers(std::uint16_t port) const {
        return send("GET", "http://127.0.0.1:" + std::to_string(port) + "/v1/health").status == 200;
    }
};

TEST_F(HttpApiServerLifecycle, StartMoveAndStopReportEachChangeOnce) {
    const auto p = ports[0];
    const auto q = ports[1];
    start_server(slot, p);
    EXPECT_EQ(statuses(), (std::vector{status(true, p, std::nullopt)}));
    EXPECT_TRUE(logs.contains("http_api: listening on 127.0.0.1:" + std::to_string(p)));
    EXPECT_TRUE(answers(p));

    start_server(slot, p);
    EXPECT_EQ(statuses().size(), 1u) << "the same port again changes nothing";

    start_server(slot, q);
    EXPECT_EQ(statuses(),
              (std::vector{status(true, p, std::nullopt), status(true, q, std::nullopt)}));
    EXPECT_FALSE(logs.contains("was on port " + std::to_string(p)));
    EXPECT_TRUE(answers(q));
    EXPECT_FALSE(answers(p));

    stop_server(slot);
    EXPECT_EQ(statuses().back(), status(false, std::nullopt, std::nullopt));
    EXPECT_EQ(
        logs.count(log::Level::Info, "http_api: stopped (was on port " + std::to_string(q) + ")"),
        1u);
    EXPECT_FALSE(answers(q));

    stop_server(slot);
    EXPECT_EQ(statuses().size(), 3u) << "a stop while stopped sends nothing";
}

TEST_F(HttpApiServerLifecycle, APortInUseIsReportedAndALaterStartBinds) {
    const auto port = ports[0];
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = test::loopback_address(port);
    ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(holder, 1), 0);

    start_server(slot, port);
    const std::string in_use = std::error_code(EADDRINUSE, std::system_category()).message();
    EXPECT_EQ(statuses(), (std::vector{status(false, port, in_use)}));
    EXPECT_EQ(logs.count(log::Level::Warn, "http_api: failed to bind 127.0.0.1:" +
                                               std::to_string(port) + ": " + in_use),
              1u);
    EXPECT_FALSE(slot.running_port());

    ::close(holder);
    start_server(slot, port);
    EXPECT_EQ(slot.running_port(), port);
    EXPECT_EQ(statuses().back(), status(true, port, std::nullopt));
    stop_server(slot);
}

// Connections the header gate has no place for yet wait in the listener's queue: as long a
// queue as the system allows.
TEST_F(HttpApiServerLifecycle, ListensOnLoopbackOnlyWithTheLongestBacklogTheSystemAllows) {
    const auto port = ports[0];
    start_server(slot, port);
    const auto listed =
        wim_dax::test::run_process({"ss", "-Hltn", "sport = :" + std::to_string(port)});
    ASSERT_EQ(listed.exit_code, 0) << listed.output;
    // State, Recv-Q, Send-Q (the backlog of a listener), local address.
    std::istringstream line(listed.output);
    std::string state, queued, backlog, local;
    line >> state >> queued >> backlog >> local;
    EXPECT_EQ(state, "LISTEN");
    std::string system_limit;
    std::ifstream("/proc/sys/net/core/somaxconn") >> system_limit;
    EXPECT_EQ(backlog, system_limit);
    EXPECT_EQ(local, "127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(std::count(listed.output.begin(), listed.output.end(), '\n'), 1) << listed.output;
    stop_server(slot);
}

TEST_F(HttpApiServerLifecycle, StartingAndStoppingAtOnceNeverHangs) {
    within(std::chrono::seconds(60), [&] {
        for (int i = 0; i < 100; ++i) {
            start_server(slot, ports[i % 2]);
            ASSERT_EQ(slot.running_port(), ports[i % 2]);
            if (i % 3 == 0) {
                continue;  // the next start replaces this server on the other port
            }
            stop_server(slot);
            EXPECT_FALSE(slot.running_port());
        }
        stop_server(slot);
    });
    EXPECT_FALSE(slot.running_port());
}

struct HttpApiServer : ::testing::Test {
    ApiTestServer api;
};

TEST_F(HttpApiServer, HealthAnswersWithoutATokenAndHeadWithHeadersOnly) {
    const auto get = send("GET", api.url("/v1/health"));
    EXPECT_EQ(get.status, 200);
    EXPECT_EQ(get.content_type, "application/json");
    EXPECT_EQ(get.body, std::string(R"({"status":"ok","version":")") + core::kVersion + "\"}");

    const auto head = send("HEAD", api.url("/v1/health"));
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.content_type, "application/json");
    EXPECT_EQ(head.content_length, get.body.size());
    const auto raw = test::raw_exchange(
        api.port, "HEAD /v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(test::raw_status(raw), 200);
    EXPECT_EQ(test::raw_body(raw), "");
}

TEST_F(HttpApiServer, UnknownPathsAndMethodsAnswerWithoutABody) {
    struct Case {
        const char* method;
        const char* path;
        int status;
        std::optional<std::string> allow;
    };
    const Case cases[] = {
        {"GET", "/v1/settings/", 404, std::nullopt},
        {"GET", "/V1/health", 404, std::nullopt},
        {"POST", "/nowhere", 404, std::nullopt},
        {"DELETE", "/v1/settings", 405, "GET, HEAD, POST"},
        {"GET", "/mcp", 405, "POST"},
        {"POST", "/v1/health", 405, "GET, HEAD"},
    };
    for (const Case& c : cases) {
        const auto reply = send(c.method, api.url(c.path), {{"x-wim-dax-api-token", api.token()}});
        EXPECT_EQ(reply.status, c.status) << c.method << " " << c.path;
        EXPECT_EQ(reply.allow, c.allow) << c.method << " " << c.path;
        EXPECT_EQ(reply.body, "") << c.method << " " << c.path;
    }
}

TEST_F(HttpApiServer, ARangeHeaderNeverMakesTheAnswerPartial) {
    const auto reply = send("GET", api.url("/v1/health"), {{"Range", "bytes=0-3"}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.body.starts_with(R"({"status":"ok")")) << reply.body;
}

// A row that takes whole documents reads up to 128 MiB; the refusal past it is JSON.
constexpr const char* kUploadRow = "/v1/dictionary/corrections/import";
constexpr std::string_view kOverTheLimit =
    R"({"error":"The request body is larger than the 134217728 bytes this route accepts."})";

TEST_F(HttpApiServer, TheBodyLimitIsExactlyOneHundredAndTwentyEightMebibytes) {
    const std::size_t limit = 134'217'728;
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"x-wim-dax-api-token", api.token()}, {"Content-Type", "application/json"}};
    std::string body(limit, ' ');
    // A body of spaces only reaches the row's decoder, which finds no value in it.
    const auto at_limit = send("POST", api.url(kUploadRow), headers, body);
    EXPECT_EQ(at_limit.status, 400) << "the body reached the row's own code";
    EXPECT_TRUE(at_limit.body.starts_with("Failed to parse the request body as JSON: "))
        << at_limit.body.substr(0, 200);

    body.push_back(' ');
    const auto over = send("POST", api.url(kUploadRow), headers, std::move(body));
    EXPECT_EQ(over.status, 413);
    EXPECT_EQ(over.body, kOverTheLimit);
    EXPECT_EQ(over.content_type, "application/json");
}

// A chunked body declares no length, so the limit is counted as it arrives.
TEST_F(HttpApiServer, TheBodyLimitHoldsForAChunkedBody) {
    const std::size_t limit = 134'217'728;
    const auto chunked = [&](std::size_t size) {
        std::string request =
            "POST /v1/dictionary/corrections/import HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            "x-wim-dax-api-token: " +
            api.token() +
            "\r\nContent-Type: application/json\r\n"
            "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        for (std::size_t left = size; left > 0;) {
            const std::size_t n = std::min<std::size_t>(left, 1 << 20);
            request += fmt::format("{:x}\r\n", n);
            request.append(n, ' ');
            request += "\r\n";
            left -= n;
        }
        return test::raw_exchange(api.port, request + "0\r\n\r\n", std::chrono::seconds(60));
    };
    EXPECT_EQ(test::raw_status(chunked(limit)), 400) << "the body reached the row's decoder";
    const auto over = chunked(limit + 1);
    EXPECT_EQ(test::raw_status(over), 413);
    EXPECT_EQ(test::raw_body(over), kOverTheLimit);
}

}  // namespace
}  // namespace wim_dax::http_api
