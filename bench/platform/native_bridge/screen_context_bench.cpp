// The screen-context bridge on a private 1280 x 800 X server whose screen is full of text: a
// text capture at "accurate" and a bitmap capture, each a whole call of the C function. Then
// captures at the usual "balanced" and 700 ms of new 1600 x 1000 screens full of small text,
// idle and beside eight busy threads: their median and worst time, and how many failed.
#include <benchmark/benchmark.h>

// Before the X11 headers, whose macros clash with the test framework's names.
#include "support/x11_session.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <X11/extensions/XTest.h>

#include "platform/native_bridge/picture_window.h"
#include "platform/native_bridge/screen_context.h"
#include "screen_context/rendered_text.h"
#include "support/busy_threads.h"

namespace wim_dax::platform::native_bridge {
namespace {

// An Xvfb screen of the given size and a client of it; `error` says why there is none.
struct XScreen {
    std::unique_ptr<wim_dax::test::XvfbServer> server;
    std::unique_ptr<wim_dax::test::XClient> client;
    std::string error;

    explicit XScreen(const char* size) {
        auto started = wim_dax::test::XvfbServer::start(std::chrono::seconds(10), size);
        if (!started) {
            error = started.error();
            return;
        }
        server = std::move(*started);
        client = std::move(*wim_dax::test::XClient::open());
    }
};

// A window over the whole screen showing lines of text; kept for the life of the process.
struct TextScreen : XScreen {
    TextScreen() : XScreen("1280x800x24") {
        if (!error.empty()) {
            return;
        }
        std::string page;
        for (int i = 0; i < 14; ++i) {
            page += std::string(i > 0 ? "\n" : "") + "Line " + std::to_string(i) +
                    " of the quarterly budget review";
        }
        test::show_picture(client->display(),
                           screen_context::test::render_text_frame(page, 1280, 800));
    }
};

TextScreen& text_screen() {
    static TextScreen screen;
    return screen;
}

void BM_TextCaptureAccurate(benchmark::State& state) {
    if (!text_screen().error.empty()) {
        state.SkipWithError(text_screen().error.c_str());
        return;
    }
    // The recogniser loads on first use; that is not what is measured.
    free_screen_context_capture_response(capture_screen_context_apple("accurate", 0, 30000));
    std::size_t bytes = 0;
    for (auto _ : state) {
        ScreenContextCaptureResponse* response = capture_screen_context_apple("accurate", 0, 30000);
        if (response->status != 1) {
            state.SkipWithError(response->error);
            free_screen_context_capture_response(response);
            return;
        }
        bytes = std::strlen(response->json);
        free_screen_context_capture_response(response);
    }
    state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TextCaptureAccurate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_BitmapCapture(benchmark::State& state) {
    if (!text_screen().error.empty()) {
        state.SkipWithError(text_screen().error.c_str());
        return;
    }
    for (auto _ : state) {
        ScreenContextBitmapResponse* response = capture_screen_context_bitmap_apple(5000);
        if (response->status != 1) {
            state.SkipWithError(response->error);
            free_screen_context_bitmap_response(response);
            return;
        }
        benchmark::DoNotOptimize(response->pixels[0]);
        free_screen_context_bitmap_response(response);
    }
}
BENCHMARK(BM_BitmapCapture)->Unit(benchmark::kMillisecond)->UseRealTime();

// Five dense screens, each with its own known line under the pointer, shown in turn on a
// 1600 x 1000 server of their own, which DISPLAY names from then on.
struct DenseScreens : XScreen {
    static constexpr int kKnownRow = 28;
    std::vector<screen_capture::ScreenBitmap> pictures;

    DenseScreens() : XScreen("1600x1000x24") {
        if (!error.empty()) {
            return;
        }
        for (const std::string& line : screen_context::test::kKnownLines) {
            pictures.push_back(screen_context::test::render_text_frame(
                screen_context::test::dense_page(line, kKnownRow), 1600, 1000, 14));
        }
        XTestFakeMotionEvent(client->display(), -1, 200,
                             screen_context::test::dense_row_middle(kKnownRow), CurrentTime);
        XSync(client->display(), False);
    }
};

DenseScreens& dense_screens() {
    static DenseScreens screens;
    return screens;
}

// Each iteration shows the next screen and captures it; times in ms.
void BM_NewDenseScreenCapture(benchmark::State& state) {
    DenseScreens& screens = dense_screens();
    if (!screens.error.empty()) {
        state.SkipWithError(screens.error.c_str());
        return;
    }
    // The recogniser loads on first use; that is not what is measured.
    free_screen_context_capture_response(capture_screen_context_apple("balanced", 0, 30000));
    const wim_dax::test::BusyThreads busy(static_cast<int>(state.range(0)));
    std::vector<double> times;
    int failed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        test::show_picture(screens.client->display(),
                           screens.pictures[times.size() % screens.pictures.size()]);
        state.ResumeTiming();
        const auto started = std::chrono::steady_clock::now();
        ScreenContextCaptureResponse* response = capture_screen_context_apple("balanced", 0, 700);
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                .count());
        failed += response->status == 1 ? 0 : 1;
        free_screen_context_capture_response(response);
    }
    std::ranges::sort(times);
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["worst_ms"] = times.back();
    state.counters["failed"] = failed;
}
BENCHMARK(BM_NewDenseScreenCapture)
    ->ArgName("busy_threads")
    ->Arg(0)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(25);

}  // namespace
}  // namespace wim_dax::platform::native_bridge
