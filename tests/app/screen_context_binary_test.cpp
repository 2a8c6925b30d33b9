// The screen context of a dictation through the running program: a private X server shows a
// known line full screen, the capture thread reads it, and the dictation's history entry
// records what it used.
#include <csignal>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "../screen_context/rendered_text.h"
#include "dictation_fixture.h"
#include "settings_store_file.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/busy_threads.h"
#include "support/eventually.h"
#include "support/free_ports.h"
#include "support/process.h"
#include "support/x11_session.h"

// Last: the X11 headers' macros clash with names above.
#include "../platform/native_bridge/picture_window.h"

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

// A home with its own PulseAudio, a private X server (of Xvfb's `size`) showing `kLine` and a
// settings store for a signalled dictation; `screen` adds settings of a case.
class ScreenDictation {
public:
    explicit ScreenDictation(const std::function<void(nlohmann::json&)>& screen = {},
                             const std::string& size = "640x480x24") {
        if (!home.pulse->ready()) {
            skip = home.pulse->failure();
            return;
        }
        auto started = test::XvfbServer::start(10s, size);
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
        EXPECT_TRUE(app.wait_for_output("Recording started in", test::kLogWait)) << app.output();
        EXPECT_EQ(test::play_go_forward().exit_code, 0);
        std::this_thread::sleep_for(3s);  // captures run meanwhile
        app.send_signal(SIGUSR2);
        EXPECT_TRUE(app.wait_for_output("Saved transcription to history (id=1)", 60s))
            << app.output();
        output = app.output();
        const auto stored = stored_screen_metadata(home.data_dir() / "history.db");
        app.send_signal(SIGTERM);
        EXPECT_EQ(app.wait(test::kQuitWait), 0) << app.output();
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

// Settings that turn the local API on at `port` with `token`.
void with_local_api(nlohmann::json& s, std::uint16_t port, const std::string& token) {
    s["http_api_enabled"] = true;
    s["http_api_port"] = port;
    s["http_api_token"] = token;
}

// The running program's screen-context diagnostics over its local API; null while it does not
// answer.
class ScreenContextDiagnostics {
public:
    ScreenContextDiagnostics(std::uint16_t port, std::string token)
        : api_("127.0.0.1", port), token_(std::move(token)) {
        api_.set_read_timeout(10s);
    }
    nlohmann::json operator()() {
        const auto reply =
            api_.Get("/v1/screen-context/diagnostics", {{"x-wim-dax-api-token", token_}});
        return reply && reply->status == 200 ? nlohmann::json::parse(reply->body) : nullptr;
    }

private:
    httplib::Client api_;
    std::string token_;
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

// The capture thread of the running program beside eight busy threads: each of five windows of
// known text under the pointer is read by a capture that fits the limit, and none fails
// meanwhile. The limit is ten times the usual 700 ms, as a hang guard; the captures' time
// against 700 ms is bench_screen_context's, and each is printed here.
TEST(ContextCaptureX11, WindowsOfKnownTextAreReadBesideBusyThreads) {
    const std::uint16_t port = test::free_loopback_ports(1).front();
    const std::string token(64, 'd');
    ScreenDictation run(
        [&](nlohmann::json& s) {
            s["screen_context_ocr_timeout_ms"] = 7000;
            with_local_api(s, port, token);
        },
        "1280x800x24");
    if (run.skip)
        GTEST_SKIP() << *run.skip;
    const std::vector<std::string>& known = screen_context::test::kKnownLines;
    std::vector<platform::screen_capture::ScreenBitmap> windows;
    for (const std::string& line : known) {
        windows.push_back(screen_context::test::render_text_frame(line, 1280, 120));
        if (windows.back().pixels.empty())
            GTEST_SKIP() << "ImageMagick is not installed";
    }
    auto client = test::XClient::open();
    ASSERT_TRUE(client) << client.error();
    ::Display* x = (*client)->display();
    XWarpPointer(x, None, DefaultRootWindow(x), 0, 0, 0, 0, 300, 50);
    XSync(x, False);

    test::BackgroundProcess app({WIM_DAX_BINARY, "--headless"});
    ASSERT_TRUE(app.wait_for_output(test::kAppStartedLine, 30s)) << app.output();
    ASSERT_TRUE(app.wait_for_output("http_api: listening on", test::kLogWait)) << app.output();
    ScreenContextDiagnostics diagnostics(port, token);
    // The first capture of the process also loads the recogniser.
    ASSERT_TRUE(test::eventually([&] { return diagnostics().value("cache_size", 0) > 0; }, 60s))
        << app.output();

    const test::BusyThreads busy(8);
    const std::size_t before = app.output().size();
    for (std::size_t i = 0; i < windows.size(); ++i) {
        platform::native_bridge::test::show_picture(x, windows[i]);
        nlohmann::json seen;
        EXPECT_TRUE(test::eventually(
            [&] {
                seen = diagnostics();
                return seen.is_object() && seen["latest_preview_text"] == known[i];
            },
            30s))
            << known[i] << ": " << seen.dump();
        std::printf("%s: read by a capture of %s ms\n", known[i].c_str(),
                    seen["latest_capture_duration_ms"].dump().c_str());
        EXPECT_EQ(seen["status"] == "failed", false) << seen.dump();
        EXPECT_LE(seen["latest_capture_duration_ms"].get<int>(), 7000) << seen.dump();
        EXPECT_NE(seen["capture_health"], "failing") << seen.dump();
    }
    EXPECT_EQ(app.output().find("Screen context capture failed", before), std::string::npos)
        << "no capture failed: " << app.output();
    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait(test::kQuitWait), 0) << app.output();
}

// The session ends under the running program: its X server and its PulseAudio stop together
// once the capture thread reads the screen. The thread meets the closed display with a failure
// it logs, and the program quits when asked with no thread ended by an exception.
TEST(ContextCaptureX11, TheDisplayAndTheSoundServerStoppingTogetherEndNoThread) {
    const std::uint16_t port = test::free_loopback_ports(1).front();
    const std::string token(64, 'q');
    ScreenDictation run([&](nlohmann::json& s) { with_local_api(s, port, token); });
    if (run.skip)
        GTEST_SKIP() << *run.skip;
    test::BackgroundProcess app({WIM_DAX_BINARY, "--headless"});
    ASSERT_TRUE(app.wait_for_output("http_api: listening on", test::kLogWait)) << app.output();
    ScreenContextDiagnostics diagnostics(port, token);
    ASSERT_TRUE(test::eventually([&] { return diagnostics().value("cache_size", 0) > 0; }, 60s))
        << app.output();

    std::jthread sound([&] { run.home.pulse->stop(); });
    run.server->kill();
    sound.join();
    ASSERT_TRUE(app.wait_for_output("Screen context capture failed", test::kLogWait))
        << app.output();
    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait(test::kQuitWait), 0) << app.output();
    EXPECT_EQ(app.output().find("ended with an exception"), std::string::npos) << app.output();
}

}  // namespace
}  // namespace wim_dax::app
