/*
 * Checks the usage reports end to end: a local HTTP server stands in for the endpoint, and the
 * tests read back the requests it received. The fixture points WIM_DAX_LAUNCH_METRICS_URL at that
 * server and starts with analytics off, so a test that expects a report has to turn them on first.
 * Sending directly blocks until the request is over, while the worker and the first-dictation
 * report are waited for.
 */
#include "app/telemetry.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/fake_http_server.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;

class Telemetry : public testing::Test {
protected:
    Telemetry() {
        home_.set_env("WIM_DAX_LAUNCH_METRICS_URL", server_.base_url() + "/");
        server_.on("POST", "/app-event", test::ScriptedResponse{.status = 204});
        // Both flags are process-wide and outlive a test, so without this reset a result would
        // depend on which tests ran before.
        usage_analytics_enabled.store(false);
        first_dictation_reported.store(false);
    }
    // Runs before the members are destroyed, so a request still held by a stalled response is let
    // go while the server exists.
    ~Telemetry() override { server_.release_stalls(); }

    std::vector<std::string> events() const {
        std::vector<std::string> names;
        for (const auto& request : server_.requests("POST", "/app-event")) {
            // at() throws when a body has no "event", so a malformed report fails the test instead
            // of being skipped.
            names.push_back(nlohmann::json::parse(request.body).at("event"));
        }
        return names;
    }

    test::TempHome home_;
    test::FakeHttpServer server_;
};

TEST_F(Telemetry, AnAllowedReportCarriesOnlyTheMilestone) {
    usage_analytics_enabled.store(true);
    send_launch_metric("analytics_enabled");
    const auto requests = server_.requests("POST", "/app-event");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, R"({"event":"analytics_enabled"})");
    EXPECT_EQ(requests[0].header("X-Wim-Dax-Metrics"), "1");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_TRUE(requests[0].query.empty());

    start_usage_metrics_worker("app_launch");
    // The count includes the direct report above, so 2 means one more arrived.
    ASSERT_TRUE(server_.wait_for_requests(2, 5s)) << "sent from a thread of its own";
    EXPECT_EQ(events(), (std::vector<std::string>{"analytics_enabled", "app_launch"}));
}

TEST_F(Telemetry, NothingIsSentWhileAnalyticsAreOff) {
    test::LogCapture logs;
    send_launch_metric("app_launch");
    start_usage_metrics_worker("app_launch");
    report_first_dictation_success();
    // An absence can't be waited for; the pause gives a wrongly started thread time to reach the
    // server.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_FALSE(first_dictation_reported.load()) << "not claimed while off";
    EXPECT_TRUE(logs.records().empty());

    usage_analytics_enabled.store(true);
    // Analytics are on from here, so only the missing endpoint can hold the report back.
    home_.unset_env("WIM_DAX_LAUNCH_METRICS_URL");
    EXPECT_EQ(launch_metrics_endpoint(), "") << "this build names no endpoint";
    send_launch_metric("app_launch");
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(Telemetry, OnlyTheTwoStartableMilestonesAreStarted) {
    usage_analytics_enabled.store(true);
    test::LogCapture logs;
    // A real milestone, but one that report_first_dictation_success sends; the worker refuses it
    // just like an unknown name.
    start_usage_metrics_worker("first_dictation_success");
    start_usage_metrics_worker("crash");
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_EQ(logs.count(log::Level::Warn, "Ignored unknown usage metric: first_dictation_success"),
              1u);
    EXPECT_EQ(logs.count(log::Level::Warn, "Ignored unknown usage metric: crash"), 1u);
}

TEST_F(Telemetry, TheFirstDictationIsReportedOncePerProcess) {
    usage_analytics_enabled.store(true);
    for (int i = 0; i < 5; ++i) {
        report_first_dictation_success();
    }
    ASSERT_TRUE(server_.wait_for_requests(1, 5s));
    // The wait above ends at the first request; a late duplicate from the other four calls would
    // show up during this pause.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(events(), std::vector<std::string>{"first_dictation_success"});
}

TEST_F(Telemetry, AnEndpointThatNeverAnswersIsGivenUpSilently) {
    server_.on("POST", "/app-event", test::ScriptedResponse{.stall = true});
    usage_analytics_enabled.store(true);
    test::LogCapture logs;
    const auto started = std::chrono::steady_clock::now();
    send_launch_metric("app_launch");
    const auto waited = std::chrono::steady_clock::now() - started;
    // libcurl times its limit on a clock of its own, which may end it a hair before ours.
    EXPECT_GE(waited, kLaunchMetricTimeout - 100ms);
    EXPECT_LT(waited, kLaunchMetricTimeout + 30s) << "a hang guard: the endpoint never answers";
    EXPECT_TRUE(logs.records().empty());
}

}  // namespace
}  // namespace wim_dax::app
