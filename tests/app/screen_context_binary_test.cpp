// The screen context of a dictation through the running program: a private X server shows a
// known line full screen, the capture thread reads it, and the dictation's history entry
// records what it used.
#include <csignal>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "dictation_fixture.h"
#include "settings_store_file.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/process.h"
#include "support/x11_session.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kLine = "Quarterly budget review";

std::optional<std::string> stored_screen_metadata(const fs::path& db) {
    auto connection = sqlite::Connection::open(db);
    EXPECT_TRUE(connection) << connection.error().message;
    auto row = connection->prepare("SELECT screen_context_metadata FROM transcription_history");
    EXPECT_TRUE(row) << row.error().message;
    if (!row || !row->step().value_or(false))
        return std::nullopt;
    return test::nullable_text(*row, 0);
}

TEST(ContextCaptureX11, ADictationRecordsTheScreenItSaw) {
    test::DictationHome home;
    if (!home.pulse->ready())
        GTEST_SKIP() << home.pulse->failure();
    auto server = test::XvfbServer::start();
    if (!server)
        GTEST_SKIP() << server.error();
    const fs::path png = home.home.root() / "line.png";
    ASSERT_EQ(test::run_process({"convert", "-size", "1280x800", "xc:white", "-font", "DejaVu-Sans",
                                 "-pointsize", "44", "-fill", "black", "-annotate", "+20+60", kLine,
                                 png.string()})
                  .exit_code,
              0);
    // ImageMagick paints the picture as the root window's background.
    test::run_process({"display", "-window", "root", png.string()});

    const fs::path data_dir = home.data_dir();
    test::write_settings_store(data_dir, [](nlohmann::json& s) {
        s["selected_model"] = "apple-speech-analyzer";
        s["selected_language"] = "en-US";
        s["audio_feedback"] = false;
        s["screen_context_stale_threshold_ms"] = 60000;
        // A busy machine recognises slowly; periodic passes keep the cache filled.
        s["screen_context_ocr_timeout_ms"] = 5000;
        s["screen_context_pause_on_idle"] = false;
    });
    test::BackgroundProcess app({WIM_DAX_BINARY, "--headless"});
    ASSERT_TRUE(app.wait_for_output(test::kAppStartedLine, 20s)) << app.output();
    app.send_signal(SIGUSR2);
    ASSERT_TRUE(app.wait_for_output("Recording started in", 10s)) << app.output();
    ASSERT_EQ(test::play_go_forward().exit_code, 0);
    std::this_thread::sleep_for(3s);  // captures run meanwhile
    app.send_signal(SIGUSR2);
    ASSERT_TRUE(app.wait_for_output("Saved transcription to history (id=1)", 30s)) << app.output();

    const auto stored = stored_screen_metadata(data_dir / "history.db");
    ASSERT_TRUE(stored) << app.output();
    const auto metadata = nlohmann::json::parse(*stored);
    EXPECT_EQ(metadata.at("capture_status"), "ready") << *stored << app.output();
    EXPECT_TRUE(metadata.at("source") == "immediate" || metadata.at("source") == "periodic")
        << *stored;
    ASSERT_TRUE(metadata.at("summary").is_string()) << *stored;
    EXPECT_NE(metadata.at("summary").get<std::string>().find(kLine), std::string::npos) << *stored;

    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait(20s), 0) << app.output();
}

}  // namespace
}  // namespace wim_dax::app
