#include <chrono>

#include <gtest/gtest.h>

#include "core/utils/asset_server_url.h"
#include "core/utils/hex_digest.h"
#include "core/utils/latency_budget.h"
#include "support/log_capture.h"

namespace wim_dax::core {
namespace {

using namespace std::chrono;

TEST(LatencyBudget, OnlyTimesAboveTheBudgetWarn) {
    const struct {
        const char* stage;
        nanoseconds elapsed;
        log::Level level;
        const char* message;
    } cases[] = {
        {"paste", milliseconds(350), log::Level::Debug, "Dictation latency paste: 350ms"},
        {"paste", milliseconds(351), log::Level::Warn,
         "Dictation latency budget exceeded for paste: 351ms > 350ms"},
        {"paste", microseconds(350'900), log::Level::Warn,
         "Dictation latency budget exceeded for paste: 350ms > 350ms"},
        {"engine_inference", seconds(3), log::Level::Warn,
         "Dictation latency budget exceeded for engine_inference: 3000ms > 2500ms"},
        {"recording_start", milliseconds(20), log::Level::Debug,
         "Dictation latency recording_start: 20ms"},
        {"warm_up", seconds(60), log::Level::Debug, "Dictation latency warm_up: 60000ms"},
    };
    for (const auto& c : cases) {
        test::LogCapture logs;
        core::check_latency_budget(c.stage, c.elapsed);
        const auto records = logs.records();
        ASSERT_EQ(records.size(), 1u) << c.message;
        EXPECT_EQ(records[0].level, c.level) << c.message;
        EXPECT_EQ(records[0].target, "product_architecture");
        EXPECT_EQ(records[0].message, c.message);
    }
}

TEST(AssetServerUrl, LeadingSlashesGoAndTheRecordedPortIsUsed) {
    EXPECT_EQ(core::asset_server_url("/"), "http://127.0.0.1:47635/") << "the first candidate port";
    EXPECT_EQ(core::asset_server_url(""), "http://127.0.0.1:47635/");
    core::record_asset_server_port(47641);
    record_asset_server_port(47653);  // only the first counts
    EXPECT_EQ(core::recorded_asset_server_port(), 47641);
    EXPECT_EQ(core::asset_server_url("//src/x.html"), "http://127.0.0.1:47641/src/x.html");
    EXPECT_EQ(core::asset_server_url("/src/overlay/index.html"),
              "http://127.0.0.1:47641/src/overlay/index.html");
}

TEST(HexDigest, HighNibbleFirstInLowerCase) {
    std::array<std::uint8_t, 32> digest{};
    EXPECT_EQ(core::hex_digest(digest), std::string(64, '0'));
    digest[0] = 0x00;
    digest[1] = 0x0f;
    digest[2] = 0xf0;
    digest[3] = 0xff;
    digest[31] = 0xa5;
    const auto text = core::hex_digest(digest);
    EXPECT_EQ(text.size(), 64u);
    EXPECT_TRUE(text.starts_with("000ff0ff"));
    EXPECT_TRUE(text.ends_with("a5"));
}

}  // namespace
}  // namespace wim_dax::core
