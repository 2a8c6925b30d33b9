// The screen-context bridge on a private X server: real pixels, RandR monitors, the pointer
// moved with XTest and text read by libtesseract.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include "../../screen_context/rendered_text.h"
#include "picture_window.h"
#include "platform/native_bridge/screen_context.h"
#include "support/busy_threads.h"
#include "support/x11_session.h"

namespace wim_dax::platform::native_bridge {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using screen_capture::ScreenBitmap;

constexpr const char* kLine = "The quick brown fox jumps";

struct TextFree {
    void operator()(ScreenContextCaptureResponse* r) const {
        free_screen_context_capture_response(r);
    }
};
struct BitmapFree {
    void operator()(ScreenContextBitmapResponse* r) const {
        free_screen_context_bitmap_response(r);
    }
};
using TextRecord = std::unique_ptr<ScreenContextCaptureResponse, TextFree>;
using BitmapRecord = std::unique_ptr<ScreenContextBitmapResponse, BitmapFree>;

std::string error_of(const char* error) {
    return error != nullptr ? error : "";
}

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void move_pointer(::Display* display, int x, int y) {
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XSync(display, False);
}

void add_monitor(::Display* display, const char* name, int x, int width, int height) {
    XRRMonitorInfo* monitor = XRRAllocateMonitor(display, 0);
    monitor->name = XInternAtom(display, name, False);
    monitor->x = x;
    monitor->y = 0;
    monitor->width = width;
    monitor->height = height;
    monitor->mwidth = width / 4;
    monitor->mheight = height / 4;
    XRRSetMonitor(display, DefaultRootWindow(display), monitor);
    XRRFreeMonitors(monitor);
    XSync(display, False);
}

// A capture after the one still running has given the guard back, asked again after one that
// did not finish in its time, as a busy machine's may not: the recogniser stays loaded.
TextRecord text_when_free(const char* quality, std::int32_t timeout_ms) {
    const auto until = Clock::now() + 90s;
    for (;;) {
        TextRecord record(capture_screen_context_apple(quality, 0, timeout_ms));
        const std::string error = error_of(record->error);
        const bool again = error == "A screen context capture is already in progress." ||
                           error == "Timed out while capturing screen context.";
        if (!again || Clock::now() > until) {
            return record;
        }
        std::this_thread::sleep_for(20ms);
    }
}

class ScreenContextBridgeX11 : public ::testing::Test {
protected:
    void start(const std::string& screen = "1280x800x24") {
        auto server = wim_dax::test::XvfbServer::start(10s, screen);
        if (!server) {
            GTEST_SKIP() << server.error();
        }
        server_ = std::move(*server);
        auto client = wim_dax::test::XClient::open();
        ASSERT_TRUE(client) << client.error();
        client_ = std::move(*client);
    }
    ::Display* x() const { return client_->display(); }

    std::unique_ptr<wim_dax::test::XvfbServer> server_;
    std::unique_ptr<wim_dax::test::XClient> client_;
};

TEST_F(ScreenContextBridgeX11, TextCaptureReadsTheLineOnScreen) {
    start();
    const auto picture = screen_context::test::render_text_frame(kLine, 1280, 800);
    if (picture.pixels.empty()) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    test::show_picture(x(), picture);
    ASSERT_EQ(check_screen_recording_permission_apple(), 1);
    // The first capture loads the recogniser; a loaded machine may need long for that.
    ASSERT_EQ(text_when_free("accurate", 30000)->status, 1);

    const std::int64_t before = now_ms();
    const TextRecord record = text_when_free("accurate", 3000);
    const std::int64_t after = now_ms();
    ASSERT_EQ(record->status, 1) << error_of(record->error);
    EXPECT_EQ(record->error, nullptr);
    const std::string json = record->json;
    EXPECT_EQ(json.rfind(R"({"display_id":)", 0), 0u) << json;
    EXPECT_EQ(json.find('\n'), std::string::npos) << json;
    const auto payload = nlohmann::json::parse(json);
    EXPECT_EQ(payload["display_id"], 1);
    EXPECT_GE(payload["captured_at_ms"].get<std::int64_t>(), before);
    EXPECT_LE(payload["captured_at_ms"].get<std::int64_t>(), after);
    bool found = false;
    for (const auto& snippet : payload["snippets"]) {
        for (const char* key : {"confidence", "x", "y", "width", "height"}) {
            EXPECT_GE(snippet[key].get<double>(), 0.0) << key;
            EXPECT_LE(snippet[key].get<double>(), 1.0) << key;
        }
        if (snippet["text"] == kLine) {
            found = true;
            EXPECT_GT(snippet["y"].get<double>(), 0.5) << "a line near the top";
        }
    }
    EXPECT_TRUE(found) << json;
}

TEST_F(ScreenContextBridgeX11, BlankScreenHasNoSnippets) {
    start();
    test::open_window(x(), 0, 0, 1280, 800, 0xffffff);
    XSync(x(), False);
    for (const char* quality : {"fast", "balanced"}) {
        const TextRecord record = text_when_free(quality, 30000);
        ASSERT_EQ(record->status, 1) << error_of(record->error);
        EXPECT_NE(std::string(record->json).find(R"("snippets":[])"), std::string::npos)
            << record->json;
    }
}

TEST_F(ScreenContextBridgeX11, BitmapHasTheWindowsPixels) {
    start();
    test::open_window(x(), 100, 200, 300, 100, 0xc81e3c);
    XSync(x(), False);
    const std::int64_t before = now_ms();
    const BitmapRecord record(capture_screen_context_bitmap_apple(30000));
    ASSERT_EQ(record->status, 1) << error_of(record->error);
    EXPECT_EQ(record->width, 1280u);
    EXPECT_EQ(record->height, 800u);
    EXPECT_EQ(record->bytes_per_row, 1280u * 4);
    EXPECT_EQ(record->display_id, 1u);
    EXPECT_GE(record->captured_at_ms, before);
    EXPECT_EQ(record->error, nullptr);
    const std::uint8_t* pixel = record->pixels + 250 * record->bytes_per_row + 150 * 4;
    EXPECT_EQ(std::vector<int>(pixel, pixel + 4), (std::vector<int>{60, 30, 200, 255}));
    const std::uint8_t* last = record->pixels + 799 * record->bytes_per_row + 1279 * 4;
    EXPECT_EQ(last[3], 255) << "the last byte of the buffer is in bounds and opaque";
}

TEST_F(ScreenContextBridgeX11, PointerChoosesTheMonitor) {
    start();
    add_monitor(x(), "left", 0, 640, 800);
    add_monitor(x(), "right", 640, 640, 800);
    for (const auto& [pointer_x, id] :
         std::vector<std::pair<int, std::uint32_t>>{{900, 2}, {100, 1}}) {
        move_pointer(x(), pointer_x, 400);
        const BitmapRecord record(capture_screen_context_bitmap_apple(30000));
        ASSERT_EQ(record->status, 1) << error_of(record->error);
        EXPECT_EQ(record->display_id, id);
        EXPECT_EQ(record->width, 640u);
        EXPECT_EQ(record->height, 800u);
    }
}

TEST_F(ScreenContextBridgeX11, WideScreenIsCappedAt2200Pixels) {
    start("4400x1000x24");
    const BitmapRecord record(capture_screen_context_bitmap_apple(30000));
    ASSERT_EQ(record->status, 1) << error_of(record->error);
    EXPECT_EQ(record->width, 2200u);
    EXPECT_EQ(record->height, 500u);
    EXPECT_EQ(record->bytes_per_row, 2200u * 4);
}

// A 1600 x 1000 screen full of small text takes libtesseract seconds to read whole; the lines at
// the pointer come first, so a capture at the usual 700 ms limit reads them beside eight busy
// threads, each time from a new screen.
TEST_F(ScreenContextBridgeX11, ADenseScreenIsReadAtThePointerWithinTheLimitBesideBusyThreads) {
    start("1600x1000x24");
    const std::vector<std::string>& known = screen_context::test::kKnownLines;
    constexpr int kKnownRow = 28;
    std::vector<ScreenBitmap> screens;
    for (const std::string& line : known) {
        screens.push_back(screen_context::test::render_text_frame(
            screen_context::test::dense_page(line, kKnownRow), 1600, 1000, 14));
        if (screens.back().pixels.empty()) {
            GTEST_SKIP() << "ImageMagick is not installed";
        }
    }
    move_pointer(x(), 200, screen_context::test::dense_row_middle(kKnownRow));
    ASSERT_EQ(text_when_free("balanced", 30000)->status, 1) << "the recogniser loads";

    const wim_dax::test::BusyThreads busy(8);
    for (std::size_t i = 0; i < screens.size(); ++i) {
        test::show_picture(x(), screens[i]);
        const auto started = Clock::now();
        const TextRecord record(capture_screen_context_apple("balanced", 0, 700));
        const auto took = Clock::now() - started;
        ASSERT_EQ(record->status, 1) << known[i] << ": " << error_of(record->error);
        // A hang guard, ten times the limit; the time against it is bench_screen_context's.
        std::printf("%s: %lld ms\n", known[i].c_str(),
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
        EXPECT_LT(took, 7s) << known[i];
        bool found = false;
        const auto payload = nlohmann::json::parse(record->json);
        for (const auto& snippet : payload["snippets"]) {
            found = found || snippet["text"].get<std::string>().find(known[i]) != std::string::npos;
        }
        EXPECT_TRUE(found) << known[i] << " in " << record->json;
    }
}

TEST_F(ScreenContextBridgeX11, SlowCaptureHoldsTheGuardPastItsCaller) {
    start();
    std::string page;
    for (int i = 0; i < 14; ++i) {
        page += std::string(i > 0 ? "\n" : "") + "Line " + std::to_string(i) + " " + kLine;
    }
    const auto picture = screen_context::test::render_text_frame(page, 1280, 800);
    if (picture.pixels.empty()) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    test::show_picture(x(), picture);
    // The first text capture of a process loads the recogniser, which alone takes longer.
    const auto started = Clock::now();
    const TextRecord slow(capture_screen_context_apple("accurate", 0, 100));
    EXPECT_GE(Clock::now() - started, 100ms);
    EXPECT_STREQ(slow->error, "Timed out while capturing screen context.");
    const BitmapRecord refused(capture_screen_context_bitmap_apple(100));
    EXPECT_STREQ(refused->error, "A screen context capture is already in progress.");
    EXPECT_EQ(text_when_free("accurate", 30000)->status, 1);
}

}  // namespace
}  // namespace wim_dax::platform::native_bridge
