// The screen-context bridge on a private 1280 x 800 X server whose screen is full of text: a
// text capture at "accurate" and a bitmap capture, each a whole call of the C function.
#include <benchmark/benchmark.h>

// Before the X11 headers, whose macros clash with the test framework's names.
#include "support/x11_session.h"

#include <cstring>
#include <memory>
#include <string>

#include "platform/apple/picture_window.h"
#include "platform/apple/screen_context.h"
#include "screen_context/rendered_text.h"

namespace wim_dax::platform::apple {
namespace {

// A window over the whole screen showing lines of text; kept for the life of the process.
struct TextScreen {
    std::unique_ptr<wim_dax::test::XvfbServer> server;
    std::unique_ptr<wim_dax::test::XClient> client;
    std::string error;

    TextScreen() {
        auto started = wim_dax::test::XvfbServer::start(std::chrono::seconds(10), "1280x800x24");
        if (!started) {
            error = started.error();
            return;
        }
        server = std::move(*started);
        client = std::move(*wim_dax::test::XClient::open());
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

}  // namespace
}  // namespace wim_dax::platform::apple
