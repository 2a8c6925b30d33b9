// The local API of the running program when its listener fails: an accept error (injected at
// the system call) ends the library's accept loop while a header waits at the gate. The
// program stays up, says the API stopped, starts it again on the next start as after a failed
// one, and exits cleanly.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <httplib.h>

#include "app/test_bridge/running_app_session.h"
#include "support/eventually.h"
#include "support/free_ports.h"
#include "support/paced_client.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class LocalApiListenerBinary : public test_bridge::RunningAppSession {
protected:
    void SetUp() override {
        home_.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        home_.set_env("LD_PRELOAD", ACCEPT_FAILURE_SHIM);
        const char* asan = std::getenv("ASAN_OPTIONS");
        // The shim comes before the sanitizer's runtime, which only asks to be first.
        home_.set_env("ASAN_OPTIONS",
                      std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0");
        home_.set_env("ACCEPT_FAILURE_PORT", std::to_string(port_));
        home_.set_env("ACCEPT_FAILURE_FLAG", flag_.string());
    }

    int health_status() {
        httplib::Client api("127.0.0.1", port_);
        api.set_read_timeout(10s);
        const auto reply = api.Get("/v1/health");
        return reply ? reply->status : -1;
    }

    // The first status that says the API is not running; earlier ones told of its start.
    std::optional<json> next_stop() {
        for (;;) {
            auto status = next_event("http-api-status", 20s);
            if (!status || (*status)["running"] == false) {
                return status;
            }
        }
    }

    const std::uint16_t port_ = test::free_loopback_ports(1).front();
    const std::filesystem::path flag_ = home_.root() / "fail-next-accept";
};

TEST_F(LocalApiListenerBinary, AFailedAcceptEndsTheGateWithTheListenerAndTheApiStartsAgain) {
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(invoke(1, "set_http_api_port", {{"port", port_}})["status"], "ok");
    EXPECT_EQ(invoke(2, "set_http_api_enabled", {{"enabled", true}})["status"], "ok");
    ASSERT_TRUE(app_->printed("http_api: listening on", 20s, 1)) << app_->output();

    test::PacedClient waiting(port_, {.head = "GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n"});
    ASSERT_EQ(health_status(), 200) << "accepted after the waiting one, so that one is at the gate";
    EXPECT_FALSE(waiting.closed());

    std::ofstream(flag_) << "fail";
    test::PacedClient refused(port_, {.head = "GET /v1/health HTTP/1.1\r\n\r\n"});
    const auto stopped = next_stop();
    ASSERT_TRUE(stopped) << app_->output();
    EXPECT_EQ(
        *stopped,
        json({{"running", false}, {"port", port_}, {"error", "Too many open files in system"}}));
    EXPECT_TRUE(app_->printed("http_api: server task exited: Too many open files in system", 5s, 1))
        << app_->output();
    EXPECT_TRUE(test::eventually([&] { return waiting.closed(); }))
        << "the gate closed with the listener";
    EXPECT_EQ(waiting.answer(), "");
    EXPECT_FALSE(std::filesystem::exists(flag_)) << "one accept failed";

    // Any later start, here the port set again, starts it anew.
    EXPECT_EQ(invoke(3, "set_http_api_port", {{"port", port_}})["status"], "ok");
    ASSERT_TRUE(app_->printed("http_api: listening on", 20s, 2)) << app_->output();
    EXPECT_EQ(health_status(), 200);

    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

}  // namespace
}  // namespace wim_dax::app
