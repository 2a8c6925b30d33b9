// The running program with Whisper on OpenAI's real weights, as a user who placed the model file
// in the models folder and selected it: a recording sent to the local API, and a held dictation
// on a desktop of the test's own whose words land in a focused GTK entry. A file placed or
// downloaded after the first run's offline recogniser was accepted takes over from it.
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
#include "support/fake_http_server.h"
#include "support/file_bytes.h"
#include "support/free_ports.h"
#include "support/gtk_entry_window.h"
#include "support/real_whisper.h"
#include "support/test_bridge_app.h"
#include "support/x11_session.h"
#include "test_bridge/bridge_client.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Json = nlohmann::json;

// The test writes this value into the settings as `http_api_token` and sends it again in the
// request's `x-wim-dax-api-token` header, so both ends hold the same 64 characters.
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
    // The port is picked before the settings are written, because the program learns it from them
    // and the client has to connect to the same one.
    const auto port = test::free_loopback_ports(1).front();
    ASSERT_NO_FATAL_FAILURE(place_model(home.data_dir(), GetParam().shape));
    // The model file and the settings are both in place before the launch: the program is started
    // once and is given nothing later but the recording.
    test::write_settings_store(home.data_dir(), [&](Json& s) {
        s["audio_feedback"] = false;
        s["http_api_enabled"] = true;
        s["http_api_port"] = port;
        s["http_api_token"] = kToken;
        select_whisper(s, GetParam().shape);
    });
    test::BackgroundProcess app({WIM_DAX_BINARY, "--headless"});
    ASSERT_TRUE(app.wait_for_output(test::kAppStartedLine, 30s)) << app.output();
    // The started line alone doesn't show that the API accepts connections, so the request waits
    // for the listening line as well.
    ASSERT_TRUE(app.wait_for_output("http_api: listening on", test::kLogWait)) << app.output();

    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(120s);
    // The multipart body is built by hand. Its delimiter lines are the boundary of the
    // Content-Type below with two dashes in front, and the last one has two more behind, so a
    // change to `b0undary` has to be made in all three places.
    const std::string form =
        "--b0undary\r\nContent-Disposition: form-data; name=\"file\"; filename=\"jfk.wav\"\r\n"
        "Content-Type: audio/wav\r\n\r\n" +
        test::read_file(jfk_recording()) + "\r\n--b0undary--\r\n";
    const auto started = std::chrono::steady_clock::now();
    const auto reply = client.Post("/v1/transcribe", {{"x-wim-dax-api-token", kToken}}, form,
                                   "multipart/form-data; boundary=b0undary");
    const auto took = std::chrono::steady_clock::now() - started;
    // A transport failure gives a result without a response, so this must stop the test before
    // `reply->status` is read.
    ASSERT_TRUE(reply) << httplib::to_string(reply.error());
    ASSERT_EQ(reply->status, 200) << reply->body;
    const auto text = Json::parse(reply->body).at("text").get<std::string>();
    const double wer = cli::regression::word_error_rate(kJfkSentence, text);
    std::cout << fmt::format("Whisper {} on jfk.wav: \"{}\", WER {:.3f}, {} ms\n", GetParam().shape,
                             text, wer,
                             std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
    EXPECT_LE(wer, GetParam().max_wer) << text;
    // With the present cases, base (0.05) must also match the sentence word for word after
    // normalising, while tiny (0.15) is held to its error rate only.
    if (GetParam().max_wer < 0.1)
        EXPECT_EQ(cli::regression::normalize_for_match(text), kJfkSentence);
    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait(test::kQuitWait), 0) << app.output();
}

// The shape becomes the end of the test's name, as in
// `Hub/WhisperRealBinary.TheLocalApiHearsTheRecordingWithThePlacedModel/tiny`. GoogleTest takes
// only letters, digits and underscores there, so a shape with a dot or a dash would need them
// replaced first.
INSTANTIATE_TEST_SUITE_P(Hub, WhisperRealBinary,
                         ::testing::Values(Case{"tiny", 0.15}, Case{"base", 0.05}),
                         [](const auto& info) { return std::string(info.param.shape); });

class WhisperRealDesktop : public test::DictationDesktopTest {
protected:
    // Ctrl+Alt+Space held while jfk.wav plays into the microphone, until the dictation numbered
    // `history_id` is saved.
    void held_dictation(int history_id) {
        hold_shortcut_while_playing(jfk_recording());
        // A failure here returns from this helper only; `dictated_text` still goes on to read and
        // close its entry.
        ASSERT_TRUE(app_->wait_for_output(
            fmt::format("Saved transcription to history (id={})", history_id), 120s))
            << app_->output();
    }

    // A held dictation into a focused entry: its text.
    std::string dictated_text() {
        // The entry opens before the shortcut is held, so that it has the focus when the words
        // arrive. The id 1 below means that this has to be the first dictation saved in the test's
        // history.
        test::GtkEntryWindow entry;
        EXPECT_TRUE(entry.ready()) << entry.output();
        held_dictation(1);
        EXPECT_TRUE(entry.changed(10s)) << entry.output();
        // Closing the window is what yields its text. Without one the failure is recorded and the
        // caller compares an empty string.
        const auto text = entry.close();
        EXPECT_TRUE(text) << entry.output();
        return text.value_or("");
    }

    // The program on this desktop as its main window's pages drive it, for `steps`.
    void through_the_pages(const std::function<void(test::BridgeClient&)>& steps) {
        test::TestBridgeApp pages(WIM_DAX_BINARY, home_, home_.root() / "bridge.json",
                                  test::TestBridgeApp::Desktop::Current);
        home_.unset_env("WIM_DAX_TEST_BRIDGE");  // for the later starts
        ASSERT_TRUE(pages.ready()) << pages.output();
        test::BridgeClient client(pages.port(), pages.origin());
        ASSERT_TRUE(client.open());
        // The connection introduces itself with the token from the bridge file, and one message is
        // taken in reply before `steps` sends its first command.
        client.send({{"type", "hello"}, {"token", pages.bridge()["token"]}, {"label", "main"}});
        ASSERT_TRUE(client.receive().message) << pages.output();
        steps(client);
        // The program has ended by the time this helper returns, so a later start finds its files
        // as that run left them and doesn't meet a running instance.
        EXPECT_EQ(pages.quit(), 0) << pages.output();
    }

    // The first run's choice: onboarding's "Use this model" on the offline recogniser, the only
    // model there.
    void accept_the_offline_recogniser() {
        // The preset is applied first, so the two values set after it win.
        test::write_settings_store(data_dir(), [](Json& s) {
            test::hidden_pocketsphinx_dictation(s);
            s["clipboard_handling"] = "copy_to_clipboard";
            s["selected_language"] = "en";
        });
        ASSERT_NO_FATAL_FAILURE(through_the_pages([](test::BridgeClient& client) {
            EXPECT_EQ(call(client, 1, "set_active_model", {{"modelId", "apple-speech-analyzer"}}),
                      Json(nullptr));
        }));
        // Both takeover tests rest on this marker: without it the choice was not recorded, and the
        // later start would prove nothing about replacing it.
        ASSERT_TRUE(fs::exists(data_dir() / "models" / "stt" / ".builtin-recogniser-chosen"));
    }

    // The start after that, on the settings as the earlier runs left them.
    void start_again() {
        app_ = std::make_unique<test::BackgroundProcess>(std::vector<std::string>{WIM_DAX_BINARY});
        ASSERT_TRUE(app_->wait_for_output("Shortcuts initialized successfully", test::kLogWait))
            << app_->output();
        ASSERT_TRUE(app_->wait_for_output(test::kAppStartedLine, 30s)) << app_->output();
    }

    // Read from the file on disk, not asked of the program. A missing `selected_model` gives an
    // empty string, which fails the comparison with "base"; a file that isn't valid JSON throws.
    std::string stored_selection() const {
        return Json::parse(test::read_file(data_dir() / "settings_store.json"))["settings"].value(
            "selected_model", "");
    }

    // The data of a bridge call that must succeed.
    static Json call(test::BridgeClient& client, int id, const std::string& command, Json args) {
        // Messages that aren't the result for `id` are dropped while waiting, so calls go one at a
        // time, each with its own id. The 600 seconds bound each wait for a message, not the whole
        // call: a download that keeps sending other messages may take longer.
        client.send({{"type", "invoke"}, {"id", id}, {"cmd", command}, {"args", std::move(args)}});
        for (;;) {
            const auto got = client.receive(600s);
            if (!got.message) {
                ADD_FAILURE() << "no answer to " << command;
                // This null equals the `Json(nullptr)` some callers expect, so it's the failure
                // recorded above that makes the test fail.
                return Json();
            }
            if ((*got.message)["type"] == "result" && (*got.message)["id"] == id) {
                EXPECT_EQ((*got.message)["status"], "ok") << got.text;
                return (*got.message)["data"];
            }
        }
    }
};

TEST_F(WhisperRealDesktop, AHeldDictationPutsTheSentenceIntoTheFocusedEntry) {
    ASSERT_NO_FATAL_FAILURE(place_model(data_dir(), "base"));
    launch_app([](Json& s) { select_whisper(s, "base"); });
    ASSERT_TRUE(app_->wait_for_output("Shortcuts initialized successfully", test::kLogWait))
        << app_->output();
    ASSERT_TRUE(app_->wait_for_output(test::kAppStartedLine, 30s)) << app_->output();
    const std::string text = dictated_text();
    EXPECT_LE(cli::regression::word_error_rate(kJfkSentence, text), 0.05) << text;
}

TEST_F(WhisperRealDesktop, AWhisperFilePlacedAfterTheOfflineRecogniserWasAcceptedTakesOver) {
    ASSERT_NO_FATAL_FAILURE(accept_the_offline_recogniser());
    ASSERT_NO_FATAL_FAILURE(place_model(data_dir(), "base"));
    // The file was placed while no program ran, so this start is the first to see it, and the
    // selection is checked before any dictation.
    ASSERT_NO_FATAL_FAILURE(start_again());
    EXPECT_EQ(stored_selection(), "base") << app_->output();
    const std::string text = dictated_text();
    EXPECT_EQ(cli::regression::normalize_for_match(text), kJfkSentence) << text;
}

TEST_F(WhisperRealDesktop, AWhisperDownloadAfterTheOfflineRecogniserWasAcceptedTakesOver) {
    ASSERT_NO_FATAL_FAILURE(accept_the_offline_recogniser());
    const auto weights = test::real_whisper_model("base", "f16");
    ASSERT_TRUE(weights) << weights.error();
    test::FakeHttpServer hub;
    hub.on("GET", "/ggerganov/whisper.cpp/resolve/main/ggml-base.bin",
           test::ScriptedResponse{
               .content_type = "application/octet-stream",
               .shared_body = std::make_shared<const std::string>(test::read_file(*weights))});
    // Set before the pages' program starts, as it gets its environment at launch. The address with
    // `/ggml-base.bin` added is the route the fake hub serves above.
    home_.set_env("WIM_DAX_WHISPER_MODELS_BASE_URL",
                  hub.base_url() + "/ggerganov/whisper.cpp/resolve/main");
    ASSERT_NO_FATAL_FAILURE(through_the_pages([](test::BridgeClient& client) {
        EXPECT_EQ(call(client, 1, "download_model", {{"modelId", "base"}}), Json(nullptr));
        // The download alone must already have changed the model in this run; the restart below
        // then shows that the choice was stored.
        EXPECT_EQ(call(client, 2, "get_current_model", Json::object()), "base");
    }));
    ASSERT_NO_FATAL_FAILURE(start_again());
    EXPECT_EQ(stored_selection(), "base") << app_->output();
    const std::string text = dictated_text();
    EXPECT_EQ(cli::regression::normalize_for_match(text), kJfkSentence) << text;
}

}  // namespace
}  // namespace wim_dax::app
