// Captures of a real X server showing a known line: the bridge, the engines and the loop
// together, with the time one pass takes.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/native_bridge/bridge_screen_capture.h"
#include "rendered_text.h"
#include "screen_context/capture_loop.h"
#include "screen_context/context_capture_start.h"
#include "screen_context/screen_context_refresh.h"
#include "screen_context/tesseract_backup.h"
#include "settings/app_settings.h"
#include "support/background_process.h"
#include "support/process.h"
#include "support/temp_home.h"
#include "support/x11_session.h"

namespace wim_dax::screen_context {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Painted on the root window by SetUp and expected back from the OCR letter for letter.
constexpr const char* kLine = "Quarterly budget review";
// SetUp looks for the English data here, and the Tesseract test copies it from here into its own
// model folder.
const std::filesystem::path kSystemTessdata = "/usr/share/tesseract-ocr/5/tessdata";

// Joins the loop to the real engines: capture() passes the request on to capture_screen_context
// with the services given at construction. It reports no front app and a last transcription of 0,
// so a test must turn off the idle pause to get captures.
class BridgeHost final : public CaptureLoopHost {
public:
    explicit BridgeHost(CaptureServices services) : services_(std::move(services)) {}
    // Cleared to end a capture thread's loop; `ended` is set as it ends.
    std::atomic<bool> run{true};
    std::atomic<bool> ended{false};
    settings::AppSettings config;
    ActiveOcrModelRecord record;

    settings::AppSettings settings() override { return config; }
    std::optional<ActiveAppContext> front_app() override { return std::nullopt; }
    std::uint64_t last_transcription_start_ms() override { return 0; }
    ActiveOcrModelRecord active_ocr_model() override { return record; }
    std::expected<NativeScreenContextPayload, std::string> capture(
        const CaptureRequest& request) override {
        return capture_screen_context(services_, request);
    }
    void emit(std::string_view, const nlohmann::json&) override {}
    // The bridge reads the X server of the test; the route's name is not what these check.
    std::optional<std::string> capture_route() override { return "X11 root window"; }
    bool running() override {
        if (run) {
            return true;
        }
        // Set as the loop is told to stop, so a waiting test knows that no further pass begins.
        ended = true;
        return false;
    }

private:
    CaptureServices services_;
};

class ContextCaptureX11 : public ::testing::Test {
protected:
    // The X server comes first, as painting the picture needs it. A missing server, or a missing
    // Tesseract or its English data, skips the test instead of failing it, and that holds for each
    // test of this fixture.
    void SetUp() override {
        auto server = wim_dax::test::XvfbServer::start();
        if (!server) {
            GTEST_SKIP() << server.error();
        }
        server_ = std::move(*server);
        if (!resolve_tesseract_binary() ||
            !std::filesystem::exists(kSystemTessdata / "eng.traineddata")) {
            GTEST_SKIP() << "tesseract and its English data are not installed";
        }
        const auto png = home_.root() / "line.png";
        ASSERT_TRUE(test::write_text_png(kLine, 1280, 800, png));
        // ImageMagick paints the picture as the root window's background.
        wim_dax::test::run_process({"display", "-window", "root", png.string()});
    }

    // Runs one pass on a manager of its own, so no back-off or snapshot from an earlier pass plays
    // a part and a returned snapshot can only come from this one. It gives nullopt if the pass
    // stored none.
    std::optional<ScreenContextSnapshot> one_pass(BridgeHost& host,
                                                  std::chrono::milliseconds& took) {
        ContextCaptureManager manager;
        SystemLoopClock clock;
        CaptureLoop loop(manager, host, clock);
        const auto started = Clock::now();
        loop.run_once();
        // The system clock really sleeps, so the 750 ms at the end of a capturing pass are taken
        // off: 1000 ms measured means 250 ms of work.
        took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started) - 750ms;
        return manager.latest_snapshot(60000, wall_clock_ms(), std::nullopt);
    }

    wim_dax::test::TempHome home_;
    // Members are destroyed in reverse order, so the bridge goes before the server whose screen it
    // reads.
    std::unique_ptr<wim_dax::test::XvfbServer> server_;
    platform::native_bridge::BridgeScreenCapture bridge_;
};

TEST_F(ContextCaptureX11, NativeEngineReadsTheScreen) {
    BridgeHost host({.bridge = bridge_});
    host.config.screen_context_pause_on_idle = false;
    // The time is measured, not limited: a busy machine must not fail the read.
    host.config.screen_context_ocr_timeout_ms = 5000;
    // The first passes load the recogniser, which a busy machine may not finish within one
    // pass's wait; the capture goes on meanwhile and a later pass finds it loaded.
    std::chrono::milliseconds warm{};
    bool warmed = false;
    // At most 20 tries, all through the same bridge_ though each has a new manager. Each try
    // overwrites `warm`, so it ends as the time of the pass that succeeded.
    for (int pass = 0; pass < 20 && !warmed; ++pass) {
        warmed = one_pass(host, warm).has_value();
    }
    ASSERT_TRUE(warmed) << "the recogniser loads";
    std::chrono::milliseconds took{};
    // Measured apart from the tries above, so the time covers a pass with the recogniser loaded.
    const auto snapshot = one_pass(host, took);
    ASSERT_TRUE(snapshot);
    ASSERT_FALSE(snapshot->snippets.empty());
    EXPECT_EQ(snapshot->snippets.front().text, kLine);
    EXPECT_EQ(snapshot->source, "periodic");
    std::cout << "native capture pass on 1280x800: " << took.count() << " ms (first "
              << warm.count() << " ms)\n";
    RecordProperty("native_pass_ms", std::to_string(took.count()));
}

// The manager's own capture thread through the bridge, over a window that covers the picture
// painted on the root.
TEST_F(ContextCaptureX11, TheCaptureThreadReadsAWindowShowingALine) {
    // Differs from kLine, so reading the root window behind this one cannot pass the test.
    constexpr const char* kWindowLine = "Northwind invoice approved";
    const auto png = home_.root() / "window.png";
    ASSERT_TRUE(test::write_text_png(kWindowLine, 1280, 800, png));
    wim_dax::test::BackgroundProcess window({"display", "-geometry", "+0+0", png.string()});
    ASSERT_TRUE(window.started());
    // Shared, as the capture thread uses the host while the test still changes and reads it.
    auto host = std::make_shared<BridgeHost>(CaptureServices{.bridge = bridge_});
    host->config.screen_context_pause_on_idle = false;
    host->config.screen_context_ocr_timeout_ms = 5000;
    host->config.context_capture_mode = settings::ContextCaptureMode::AlwaysFrequent;
    const auto manager = start_context_capture(host);
    std::optional<ScreenContextSnapshot> seen;
    const auto deadline = Clock::now() + 90s;
    // Any snapshot is not enough: an early one may show the screen before the window has appeared.
    // The loop waits for the line itself, and `seen` keeps the latest try for the checks below.
    while (Clock::now() < deadline) {
        seen = manager->latest_snapshot(60000, wall_clock_ms(), std::nullopt);
        if (seen && !seen->snippets.empty() && seen->snippets.front().text == kWindowLine) {
            break;
        }
        std::this_thread::sleep_for(100ms);
    }
    // Done before the checks, because a failing ASSERT leaves the test at once and the thread
    // would not be told to stop.
    host->run = false;
    ASSERT_TRUE(seen) << "no capture within 90 s";
    ASSERT_FALSE(seen->snippets.empty());
    EXPECT_EQ(seen->snippets.front().text, kWindowLine);
    EXPECT_EQ(seen->snippets.front().source, "ocr");
    EXPECT_EQ(
        diagnostics_json(manager->screen_context_history_metadata(wall_clock_ms())).at("status"),
        "ready");
    // The thread ends before the host and the display go.
    const auto wait_end = Clock::now() + 60s;
    // The thread may be in the middle of a capture with its 5000 ms limit or asleep, so it notices
    // the stop only at its next pass. The wait has an end, so a stuck thread fails the test and
    // does not hang it.
    while (!host->ended && Clock::now() < wait_end) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(host->ended);
}

// Builds a model folder from the installed English data and names it as the resolved model, which
// sends the loop's capture down the Tesseract route.
TEST_F(ContextCaptureX11, TesseractRouteReadsTheScreen) {
    const auto pack = home_.root() / "tessdata-best";
    std::filesystem::create_directories(pack);
    std::filesystem::copy_file(kSystemTessdata / "eng.traineddata", pack / "eng.traineddata");
    BridgeHost host({.bridge = bridge_, .tesseract = resolve_tesseract_binary()});
    host.config.screen_context_pause_on_idle = false;
    host.config.screen_context_ocr_neural_model_id = "tessdata-best";
    host.config.screen_context_ocr_timeout_ms = 5000;
    // The loop gets its model from this record, and the requested id is the same as in the
    // settings above.
    host.record = {.requested_id = "tessdata-best",
                   .resolved = ActiveOcrModel{pack, "tessdata-best", OcrBackendKind::TessdataPack}};
    std::chrono::milliseconds took{};
    const auto snapshot = one_pass(host, took);
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->snippets.size(), 1u) << "tesseract, not the native fallback, read it";
    EXPECT_EQ(snapshot->snippets.front().text, kLine);
    std::cout << "tesseract capture pass on 1280x800: " << took.count() << " ms\n";
    RecordProperty("tesseract_pass_ms", std::to_string(took.count()));
}

// Times the refresh made when a dictation stops, on a manager filled by hand. No capture takes
// part, only the refresh on three snapshots of 40 snippets each.
TEST_F(ContextCaptureX11, StopRefreshWithAFullCacheIsQuick) {
    ContextCaptureManager manager;
    for (int i = 0; i < 3; ++i) {
        ScreenContextSnapshot entry{.source = "periodic",
                                    .active_app = ActiveAppContext{"org.example.editor", "Editor"},
                                    .captured_at_ms = wall_clock_ms()};
        for (int s = 0; s < 40; ++s) {
            entry.snippets.push_back({.text = "snippet text number " + std::to_string(s)});
        }
        // Three entries fill the cache, which keeps no more than that in the loop's own use.
        manager.lock().cache().push_back(entry);
    }
    class Sources final : public RefreshSources {
    public:
        std::optional<ActiveAppContext> frontmost_app_context() override { return std::nullopt; }
        // Equal to the last snippet of each cached entry, the one made with s at 39.
        std::optional<std::string> read_focused_text_for_app(
            const std::optional<ActiveAppContext>&) override {
            return "snippet text number 39";
        }
    } sources;
    settings::AppSettings settings;
    constexpr int kRuns = 1000;
    const auto started = Clock::now();
    for (int i = 0; i < kRuns; ++i) {
        ASSERT_TRUE(refresh_screen_context_on_dictation_stop(
            manager, settings, ActiveAppContext{"org.example.editor", "Editor"}, sources));
    }
    // The average over 1000 calls, so the limit of 1000 us means that all of them together must
    // take less than a second.
    const double per_call_us =
        std::chrono::duration<double, std::micro>(Clock::now() - started).count() / kRuns;
    std::cout << "stop refresh with a full cache: " << per_call_us << " us per call\n";
    EXPECT_LT(per_call_us, 1000.0);
}

}  // namespace
}  // namespace wim_dax::screen_context
