// Listing the OCR model catalogue with three installed models once their dependency checks are
// kept, and one "ocr" request of a 1280x800 BGRA frame to the stand-in runtime run by python3.
#include <fstream>

#include <benchmark/benchmark.h>

#include "screen_context/capture_engines.h"
#include "screen_context/fake_bridge.h"
#include "screen_context/ocr_models/ocr_model_descriptor.h"
#include "screen_context/ocr_models/test_ocr_host.h"
#include "screen_context/ocr_runtime/ocr_runtime_client.h"
#include "screen_context/ocr_runtime/ocr_runtime_process.h"
#include "screen_context/ocr_runtime/stand_in_runtime.h"
#include "support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using namespace wim_dax;
using namespace wim_dax::screen_context;

// Makes the missing parent directories and puts a single character in the file: the listing gets
// files of the right names without real models or packages.
void write_file(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

void catalogue_listing(benchmark::State& state) {
    wim_dax::test::TempHome home;
    screen_context::test::use_stand_in_runtime(home);
    // Stub packages, put on PYTHONPATH below, let these names be found without the real libraries
    // being installed.
    for (const char* name : {"PIL", "paddleocr", "torch", "transformers"}) {
        write_file(home.root() / "stubs" / name / "__init__.py");
    }
    home.set_env("PYTHONPATH", (home.root() / "stubs").string());
    const fs::path data = home.data_dir() / "wim";
    const fs::path ocr = data / "models" / "ocr";
    // Three models are laid out by file name: two files for pp-ocrv5, two for got-ocr2 and one for
    // tessdata-best.
    write_file(ocr / "pp-ocrv5" / "det" / "inference.onnx");
    write_file(ocr / "pp-ocrv5" / "rec" / "inference.onnx");
    write_file(ocr / "got-ocr2" / "config.json");
    write_file(ocr / "got-ocr2" / "model.safetensors");
    write_file(ocr / "tessdata-best" / "eng.traineddata");
    ocr_models::test::TestOcrHost host(data, home.home(),
                                       std::make_shared<wim_dax::test::EventRecorder>());
    // The first listing pays for the dependency checks, and the loop reuses the same host, so it
    // times the listing with those checks kept. Models 0 and 2 must be runnable, or the loop would
    // time a different case.
    const auto warm = ocr_models::build_ocr_model_catalog(host);
    if (!warm || !warm->models[0].runnable || !warm->models[2].runnable) {
        state.SkipWithError("the installed models did not list as runnable");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(ocr_models::build_ocr_model_catalog(host));
    }
}
BENCHMARK(catalogue_listing)->Unit(benchmark::kMillisecond);

// Gives the client an empty set of places, so no installed runtime is offered to it from here.
class NoPlaces final : public ocr_runtime::OcrRuntimePlacesSource {
public:
    ocr_runtime::OcrRuntimePlaces runtime_places() override { return {}; }
};

void frame_round_trip(benchmark::State& state) {
    wim_dax::test::TempHome home;
    screen_context::test::use_stand_in_runtime(home);
    // Declared before the client, which is built on it, so that it is destroyed after the client.
    NoPlaces places;
    ocr_runtime::OcrRuntimeClient client(places);
    screen_context::test::FakeBridge bridge;
    // A full frame without row padding: 1280 * 4 = 5,120 bytes a row and 4,096,000 bytes in all,
    // each with the same value.
    bridge.bitmap = platform::screen_capture::ScreenBitmap{
        .pixels = std::vector<std::uint8_t>(1280 * 800 * 4, 0x5a),
        .width = 1280,
        .height = 800,
        .bytes_per_row = 1280 * 4};
    const CaptureRequest request{
        .timeout_ms = 10000,
        .model = ActiveOcrModel{home.root() / "pp", "pp-ocrv5", OcrBackendKind::PaddleDetRec}};
    // One request before the loop, so that what only the first request has to set up stays out of
    // the times.
    if (!capture_screen_context({.bridge = bridge, .runtime = &client}, request)) {
        state.SkipWithError("the stand-in runtime did not answer");
        return;
    }
    for (auto _ : state) {
        auto payload = capture_screen_context({.bridge = bridge, .runtime = &client}, request);
        // An answer without snippets counts as a failure too, since a round trip has to bring text
        // back.
        if (!payload || payload->snippets.empty()) {
            state.SkipWithError("a round trip failed");
            // Leaves the loop without returning, so that the runtime is still stopped below.
            break;
        }
    }
    // Stopped while the temporary home and the client still exist, as they are destroyed only when
    // the function returns.
    ocr_runtime::stop_ocr_runtime();
}
BENCHMARK(frame_round_trip)->Unit(benchmark::kMillisecond);

}  // namespace
