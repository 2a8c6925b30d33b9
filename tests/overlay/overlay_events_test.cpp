// Level and partial-text events on an injected clock.
#include <atomic>
#include <cmath>

#include <gtest/gtest.h>

#include "overlay/overlay_events.h"
#include "recording_overlay_window.h"
#include "support/event_recorder.h"

namespace wim_dax {
namespace {

using overlay::test::RecordingOverlayWindow;

// A wall clock well after the epoch, moved by the test.
constexpr std::uint64_t kStart = 1'765'000'000'000;

// Records both destinations of an event, all windows and the overlay window, and lets the test
// move the clock by assigning to now.
class OverlayEvents : public ::testing::Test {
protected:
    overlay::OverlayEvents make_events() {
        // The clock reads the member on every call, so a later change of now reaches an object
        // built earlier. Each call of make_events starts with fresh throttling.
        return overlay::OverlayEvents(all_windows, window, [this] { return now.load(); });
    }
    std::vector<nlohmann::json> overlay_payloads(std::string_view event) const {
        std::vector<nlohmann::json> payloads;
        for (const auto& call : window->calls()) {
            // The window records other calls too, so only emits of the wanted event are kept.
            if (call.what == "emit" && call.event == event) {
                payloads.push_back(call.payload);
            }
        }
        return payloads;
    }

    std::atomic<std::uint64_t> now{kStart};
    std::shared_ptr<test::EventRecorder> all_windows = std::make_shared<test::EventRecorder>();
    std::shared_ptr<RecordingOverlayWindow> window = std::make_shared<RecordingOverlayWindow>();
};

TEST_F(OverlayEvents, BatchesTenMillisecondsApartGoOutEveryFortyOnEachChannel) {
    for (const bool overlay_exists : {true, false}) {
        SCOPED_TRACE(overlay_exists ? "with the overlay" : "without the overlay");
        all_windows->clear();
        window->clear();
        window->set_exists(overlay_exists);
        // Built anew in each pass, because the clock jumps back from 90 ms to 0 and the earlier
        // send times must not carry over.
        auto events = make_events();
        // The level equals the batch number, so the payload tells which batch got through. The
        // last batch is at 90 ms, before a fourth one would be due at 120.
        for (int i = 0; i < 10; ++i) {
            now = kStart + 10 * i;
            const float level = static_cast<float>(i);
            events.emit_mic_levels(std::span(&level, 1));
        }
        const std::vector<nlohmann::json> sent{{0.0}, {4.0}, {8.0}};  // at 0, 40 and 80 ms
        EXPECT_EQ(all_windows->payloads("mic-level"), sent);
        EXPECT_EQ(overlay_payloads("mic-level"),
                  overlay_exists ? sent : std::vector<nlohmann::json>{});
    }
}

TEST_F(OverlayEvents, TheTwoChannelsAreThrottledApart) {
    auto events = make_events();
    const float level = 0.5f;
    events.emit_mic_levels(std::span(&level, 1));  // the overlay is not built yet
    window->set_exists(true);
    now = kStart + 10;
    events.emit_mic_levels(std::span(&level, 1));
    // At 10 ms the window-wide channel is still within its 40 ms and stays at one event. The
    // overlay missed the first batch, so this one is its first and goes out at once.
    EXPECT_EQ(all_windows->count("mic-level"), 1u);
    EXPECT_EQ(overlay_payloads("mic-level").size(), 1u) << "its own channel had sent nothing";
}

TEST_F(OverlayEvents, LevelsThatAreNotFiniteBecomeNullAndAnEmptyBatchIsSent) {
    window->set_exists(true);
    auto events = make_events();
    // JSON has no number for NaN or infinity. Null takes their place, so the other levels keep
    // their positions. The finite value 0.25 is exact in float and double, which allows a plain
    // comparison.
    const std::vector<float> levels{0.25f, std::nanf(""), INFINITY};
    events.emit_mic_levels(levels);
    // Exactly 40 ms after the last send is already enough; the limit itself counts as elapsed.
    now = kStart + 40;
    events.emit_mic_levels({});
    const std::vector<nlohmann::json> sent{{0.25, nullptr, nullptr}, nlohmann::json::array()};
    EXPECT_EQ(all_windows->payloads("mic-level"), sent);
    EXPECT_EQ(overlay_payloads("mic-level"), sent);
}

TEST_F(OverlayEvents, PartialTextIsNeitherThrottledNorTrimmed) {
    for (const bool overlay_exists : {true, false}) {
        SCOPED_TRACE(overlay_exists ? "with the overlay" : "without the overlay");
        all_windows->clear();
        window->clear();
        window->set_exists(overlay_exists);
        auto events = make_events();
        // The clock stands still for all four texts, so any throttling would drop some. The
        // repeated text shows that duplicates pass, and the last one that an empty text is sent
        // too.
        for (const char* text : {"hello", "hello", " hello there ", ""}) {
            events.emit_partial_transcription(text);
        }
        const std::vector<nlohmann::json> sent{"hello", "hello", " hello there ", ""};
        EXPECT_EQ(all_windows->payloads("partial-transcription"), sent);
        EXPECT_EQ(overlay_payloads("partial-transcription"),
                  overlay_exists ? sent : std::vector<nlohmann::json>{});
    }
}

}  // namespace
}  // namespace wim_dax
