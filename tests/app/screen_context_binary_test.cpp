// The screen context of a dictation through the running program: a private X server shows a
// known line full screen, the capture thread reads it, and the dictation's history entry
// records what it used.
#include <csignal>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "dictation_fixture.h"
#include "settings_store_file.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/eventually.h"
#include "support/process.h"
#include "support/x11_session.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kLine = "Quarterly budget review";

std::string without_line_end(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::optional<std::string> stored_screen_metadata(const fs::path& db) {
    auto connection = sqlite::Connection::open(db);
    EXPECT_TRUE(connection) << connection.error().message;
    auto row = connection->prepare("SELECT screen_context_metadata FROM transcription_history");
    EXPECT_TRUE(row) << row.error().message;
    if (!row || !row->step().value_or(false))
        return std::nullopt;
    return test::nullable_text(*row, 0);
}

std::string file_text(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const fs::path& path, const std::string& body,
                fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << body;
    fs::permissions(path, perms);
}

// A home with its own PulseAudio, a private X server showing `kLine` full screen and a settings
// store for a signalled dictation; `screen` adds settings of a case.
class ScreenDictation {
public:
    explicit ScreenDictation(const std::function<void(nlohmann::json&)>& screen = {}) {
        if (!home.pulse->ready()) {
            skip = home.pulse->failure();
            return;
        }
        auto started = test::XvfbServer::start();
        if (!started) {
            skip = started.error();
            return;
        }
        server = std::move(*started);
        const fs::path png = home.home.root() / "line.png";
        EXPECT_EQ(test::run_process({"convert", "-size", "1280x800", "xc:white", "-font",
                                     "DejaVu-Sans", "-pointsize", "44", "-fill", "black",
                                     "-annotate", "+20+60", kLine, png.string()})
                      .exit_code,
                  0);
        // ImageMagick paints the picture as the root window's background.
        test::run_process({"display", "-window", "root", png.string()});
        test::write_settings_store(home.data_dir(), [&](nlohmann::json& s) {
            test::offline_dictation(s);
            s["screen_context_stale_threshold_ms"] = 60000;
            // A busy machine recognises slowly; periodic passes keep the cache filled.
            s["screen_context_ocr_timeout_ms"] = 10000;
            s["screen_context_pause_on_idle"] = false;
            if (screen) {
                screen(s);
            }
        });
    }

    // Starts the app, waits for `captured` (when given) and dictates once; the stored metadata.
    nlohmann::json dictate(const std::function<bool()>& captured = {}) {
        test::BackgroundProcess app({WIM_DAX_BINARY, "--headless"});
        EXPECT_TRUE(app.wait_for_output(test::kAppStartedLine, 30s)) << app.output();
        if (captured) {
            EXPECT_TRUE(test::eventually(captured, 60s)) << app.output();
        }
        app.send_signal(SIGUSR2);
        EXPECT_TRUE(app.wait_for_output("Recording started in", 20s)) << app.output();
        EXPECT_EQ(test::play_go_forward().exit_code, 0);
        std::this_thread::sleep_for(3s);  // captures run meanwhile
        app.send_signal(SIGUSR2);
        EXPECT_TRUE(app.wait_for_output("Saved transcription to history (id=1)", 60s))
            << app.output();
        output = app.output();
        const auto stored = stored_screen_metadata(home.data_dir() / "history.db");
        app.send_signal(SIGTERM);
        EXPECT_EQ(app.wait(30s), 0) << app.output();
        if (!stored) {
            ADD_FAILURE() << "no screen-context metadata stored: " << output;
            return nullptr;
        }
        return nlohmann::json::parse(*stored);
    }

    test::DictationHome home;
    std::unique_ptr<test::XvfbServer> server;
    std::optional<std::string> skip;
    std::string output;
};

void expect_ready_with_summary(const nlohmann::json& metadata, const std::string& text,
                               const std::string& output) {
    ASSERT_TRUE(metadata.is_object()) << output;
    EXPECT_EQ(metadata.at("capture_status"), "ready") << metadata << output;
    EXPECT_TRUE(metadata.at("source") == "immediate" || metadata.at("source") == "periodic" ||
                metadata.at("source") == "adaptive_app_change")
        << metadata;
    ASSERT_TRUE(metadata.at("summary").is_string()) << metadata << output;
    EXPECT_NE(metadata.at("summary").get<std::string>().find(text), std::string::npos) << metadata;
}

TEST(ContextCaptureX11, ADictationRecordsTheScreenItSaw) {
    ScreenDictation run;
    if (run.skip)
        GTEST_SKIP() << *run.skip;
    expect_ready_with_summary(run.dictate(), kLine, run.output);
}

// The selected Tesseract language pack: the program reads the screen with the pack's folder as
// its data folder.
TEST(ContextCaptureX11, TheSelectedTessdataPackReadsTheScreenOfADictation) {
    const auto tesseract = test::run_process({"sh", "-c", "command -v tesseract"});
    const fs::path system_data = "/usr/share/tesseract-ocr/5/tessdata/eng.traineddata";
    if (tesseract.exit_code != 0 || !fs::exists(system_data))
        GTEST_SKIP() << "tesseract and its English data are not installed";
    ScreenDictation run(
        [](nlohmann::json& s) { s["screen_context_ocr_neural_model_id"] = "tessdata-best"; });
    if (run.skip)
        GTEST_SKIP() << *run.skip;
    const fs::path pack = run.home.data_dir() / "models" / "ocr" / "tessdata-best";
    fs::create_directories(pack);
    fs::copy_file(system_data, pack / "eng.traineddata");
    // The real program, noting the data folder it was given.
    const fs::path runs = run.home.home.root() / "tesseract-runs";
    const std::string program(without_line_end(tesseract.output));
    const fs::path wrapper = run.home.home.root() / "bin" / "tesseract";
    write_file(wrapper,
               "#!/bin/sh\necho \"$TESSDATA_PREFIX\" >> '" + runs.string() + "'\nexec '" + program +
                   "' \"$@\"\n",
               fs::perms::owner_all);
    run.home.home.set_env("WIM_DAX_TESSERACT", wrapper.string());

    const auto metadata = run.dictate([&] { return fs::exists(runs); });
    expect_ready_with_summary(metadata, kLine, run.output);
    const std::string seen = file_text(runs);
    EXPECT_EQ(seen.substr(0, seen.find('\n')), pack.string()) << seen;
}

// The selected runtime model: the capture goes to the recognition runtime (a stand-in answering
// "runtime text"), not to the platform's engine.
TEST(ContextCaptureX11, TheSelectedRuntimeModelReadsTheScreenOfADictation) {
    ScreenDictation run(
        [](nlohmann::json& s) { s["screen_context_ocr_neural_model_id"] = "pp-ocrv5"; });
    if (run.skip)
        GTEST_SKIP() << *run.skip;
    const fs::path model = run.home.data_dir() / "models" / "ocr" / "pp-ocrv5";
    write_file(model / "server_det" / "inference.onnx", "det");
    write_file(model / "server_rec" / "inference.onnx", "rec");
    const fs::path runtime = run.home.home.root() / "runtime";
    fs::create_directories(runtime / "ocr_runtime");
    fs::copy_file(OCR_RUNTIME_STAND_IN, runtime / "ocr_runtime" / "__main__.py");
    // The modules the runtime's dependency check looks for.
    const fs::path stubs = run.home.home.root() / "stubs";
    for (const char* module : {"PIL", "paddleocr"})
        write_file(stubs / module / "__init__.py", "");
    const fs::path requests = run.home.home.root() / "runtime-requests";
    run.home.home.set_env("OCR_RUNTIME_ROOT", runtime.string());
    run.home.home.set_env("OCR_RUNTIME_PYTHON", "/usr/bin/python3");
    run.home.home.set_env("PYTHONPATH", stubs.string());
    run.home.home.set_env("STAND_IN_LOG", requests.string());

    const auto metadata =
        run.dictate([&] { return file_text(requests).find(" ocr\n") != std::string::npos; });
    expect_ready_with_summary(metadata, "runtime text", run.output);
    EXPECT_EQ(metadata.at("summary").get<std::string>().find(kLine), std::string::npos)
        << "the platform's engine did not read it: " << metadata;
}

}  // namespace
}  // namespace wim_dax::app
