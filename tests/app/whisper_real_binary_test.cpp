// The running program with Whisper on OpenAI's real weights, as a user who placed the model file
// in the models folder and selected it: a recording sent to the local API, and a held dictation
// on a desktop of the test's own whose words land in a focused GTK entry.
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cli/regression/regression_metrics.h"
#include "dictation_desktop.h"
#include "dictation_fixture.h"
#include "placed_whisper.h"
#include "settings_store_file.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/file_bytes.h"
#include "support/free_ports.h"
#include "support/gtk_entry_window.h"
#include "support/x11_session.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Json = nlohmann::json;

const std::string kToken(64, 'w');
using test::jfk_recording;
using test::kJfkSentence;
using test::place_model;
using test::select_whisper;

struct Case {
    const char* shape;
    double max_wer;
};

class WhisperRealBinary : public ::testing::TestWithParam<Case> {};

TEST_P(WhisperRealBinary, TheLocalApiHearsTheRecordingWithThePlacedModel) {
    test::DictationHome home;
    if (!home.pulse->ready())
        GTEST_SKIP() << home.pulse->failure();
    const auto port = test::free_loopback_ports(1).front();
    ASSERT_NO_FATAL_FAILURE(place_model(home.data_dir(), GetParam().shape));
    test::write_settings_store(home.data_dir(), [&](Json& s) {
        s["audio_feedback"] = false;
        s["http_api_enabled"] = true;
        s["http_api_port"] = port;
        s["http_api_token"] = kToken;
        select_whisper(s, GetParam().shape);
    });
    test::BackgroundProcess app({WIM_DAX_BINARY, "--headless"});
    ASSERT_TRUE(app.wait_for_output(test::kAppStartedLine, 30s)) << app.output();
    ASSERT_TRUE(app.wait_for_output("http_api: listening on", 10s)) << app.output();

    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(120s);
    const std::string form =
        "--b0undary\r\nContent-Disposition: form-data; name=\"file\"; filename=\"jfk.wav\"\r\n"
        "Content-Type: audio/wav\r\n\r\n" +
        test::read_file(jfk_recording()) + "\r\n--b0undary--\r\n";
    const auto started = std::chrono::steady_clock::now();
    const auto reply = client.Post("/v1/transcribe", {{"x-wim-dax-api-token", kToken}}, form,
                                   "multipart/form-data; boundary=b0undary");
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(reply) << httplib::to_string(reply.error());
    ASSERT_EQ(reply->status, 200) << reply->body;
    const auto text = Json::parse(reply->body).at("text").get<std::string>();
    const double wer = cli::regression::word_error_rate(kJfkSentence, text);
    std::cout << fmt::format("Whisper {} on jfk.wav: \"{}\", WER {:.3f}, {} ms\n", GetParam().shape,
                             text, wer,
                             std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
    EXPECT_LE(wer, GetParam().max_wer) << text;
    if (GetParam().max_wer < 0.1)
        EXPECT_EQ(cli::regression::normalize_for_match(text), kJfkSentence);
    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait(30s), 0) << app.output();
}

INSTANTIATE_TEST_SUITE_P(Hub, WhisperRealBinary,
                         ::testing::Values(Case{"tiny", 0.15}, Case{"base", 0.05}),
                         [](const auto& info) { return std::string(info.param.shape); });

class WhisperRealDesktop : public test::DictationDesktopTest {};

TEST_F(WhisperRealDesktop, AHeldDictationPutsTheSentenceIntoTheFocusedEntry) {
    ASSERT_NO_FATAL_FAILURE(place_model(data_dir(), "base"));
    launch_app([](Json& s) { select_whisper(s, "base"); });
    ASSERT_TRUE(app_->wait_for_output("Shortcuts initialized successfully", 30s)) << app_->output();
    ASSERT_TRUE(app_->wait_for_output(test::kAppStartedLine, 30s)) << app_->output();
    test::GtkEntryWindow entry;
    ASSERT_TRUE(entry.ready()) << entry.output();
    hold_shortcut_while_playing(jfk_recording());
    ASSERT_TRUE(app_->wait_for_output("Saved transcription to history (id=1)", 120s))
        << app_->output();
    std::this_thread::sleep_for(500ms);  // the entry reads the paste after the key stroke

    const auto text = entry.close();
    ASSERT_TRUE(text) << entry.output();
    EXPECT_LE(cli::regression::word_error_rate(kJfkSentence, *text), 0.05) << *text;
}

}  // namespace
}  // namespace wim_dax::app
