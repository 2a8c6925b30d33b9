/*
 * Reads the screen context diagnostics over HTTP and compares the JSON with the state of a capture
 * manager that the test controls. The fixture owns the manager and serves the routes with it; a
 * test may fill or drop the manager before it sends a request. Covered are an untouched manager,
 * one with two captures, and requests lacking the token or the manager.
 */
#include "http_api/screen_context_diagnostics_route.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api_test_server.h"
#include "screen_context/context_capture_manager.h"

namespace wim_dax::http_api {
namespace {

using screen_context::ContextCaptureManager;
using screen_context::ContextCaptureStatus;

struct DiagnosticsRoute : ::testing::Test {
    DiagnosticsRoute() {
        // Both members are set by now, though manager is declared after api: member initialisers
        // run before the constructor's body.
        api.serve_with(RouteState(api.loopback, {}, {}, {.screen_context = manager}));
    }

    test::ApiTestServer api;
    std::shared_ptr<ContextCaptureManager> manager = std::make_shared<ContextCaptureManager>();
};

TEST_F(DiagnosticsRoute, AnEmptyCacheGivesSizeZeroAndFiveNullsInKeyOrder) {
    const auto reply = api.call("GET", "/v1/screen-context/diagnostics");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.content_type, "application/json");
    // Compared as text, so the order of keys counts and a missing value must be written as null,
    // not left out.
    EXPECT_EQ(reply.body,
              R"({"status":"failed","has_screen_permission":false,"cache_size":0,)"
              R"("latest_capture_at_ms":null,"latest_context_age_ms":null,)"
              R"("latest_display_id":null,"latest_source":null,"latest_preview_text":null,)"
              R"("last_error":null,"latest_capture_duration_ms":null,"capture_health":null,)"
              R"("capture_health_reason":null,"capture_route":null})");
}

TEST_F(DiagnosticsRoute, ReportsTheManagersStateAndItsNewestCapture) {
    const std::int64_t captured = screen_context::wall_clock_ms() - 60'000;
    {
        // The access ends with this block, before the request, so the route can get at the same
        // manager.
        const auto access = manager->lock();
        access.state().status = ContextCaptureStatus::Stale;
        access.state().has_screen_permission = true;
        access.state().last_error = "The screen could not be read.";
        // The newest capture is last and five seconds after the other; reporting the first would
        // give "periodic" as the source.
        access.cache() = {{.source = "periodic", .captured_at_ms = captured - 5000},
                          {.snippets = {{"Quarterly report draft", 0.9f}},
                           .source = "immediate",
                           .captured_at_ms = captured,
                           .display_id = 7}};
    }
    const auto reply = api.call("GET", "/v1/screen-context/diagnostics");
    ASSERT_EQ(reply.status, 200);
    const auto body = nlohmann::ordered_json::parse(reply.body);
    EXPECT_EQ(body["status"], "stale");
    EXPECT_EQ(body["has_screen_permission"], true);
    EXPECT_EQ(body["cache_size"], 2);
    EXPECT_EQ(body["latest_capture_at_ms"], captured);
    // The capture is dated 60 seconds back and time goes on until the reply, so the age has a
    // lower bound only.
    EXPECT_GE(body["latest_context_age_ms"].get<std::int64_t>(), 60'000);
    EXPECT_EQ(body["latest_display_id"], 7);
    EXPECT_EQ(body["latest_source"], "immediate");
    EXPECT_EQ(body["latest_preview_text"], "Quarterly report draft");
    EXPECT_EQ(body["last_error"], "The screen could not be read.");
}

TEST_F(DiagnosticsRoute, NeedsTheTokenAndTheManager) {
    EXPECT_EQ(test::send("GET", api.url("/v1/screen-context/diagnostics")).status, 401);
    // Dropping the fixture's pointer must leave the route without a manager, so the served state
    // may not keep it alive.
    manager.reset();
    const auto reply = api.call("GET", "/v1/screen-context/diagnostics");
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.body, R"({"error":"ContextCaptureManager is unavailable."})");
}

}  // namespace
}  // namespace wim_dax::http_api
