// The running program downloads a Whisper row from OpenAI's own checkpoint on the model hub with
// its models page's command, makes the engine's file from it and hears jfk.wav word for word
// with that file through the local API; the base row takes the built-in recogniser's file when
// the set-up made it. A hub whose file differs from the pinned digest is refused with a
// sentence, and nothing is left in the model folder.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cli/regression/regression_metrics.h"
#include "dictation_fixture.h"
#include "models/builtin_speech_asset.h"
#include "page_download.h"
#include "placed_whisper.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/fake_http_server.h"
#include "support/file_bytes.h"
#include "support/free_ports.h"
#include "support/test_bridge_app.h"
#include "test_bridge/bridge_client.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Json = nlohmann::json;

const std::string kToken(64, 'h');

std::string transcribed_by_the_local_api(std::uint16_t port) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(1200s);  // Medium and Turbo take minutes on a busy processor
    const std::string form =
        "--b0undary\r\nContent-Disposition: form-data; name=\"file\"; filename=\"jfk.wav\"\r\n"
        "Content-Type: audio/wav\r\n\r\n" +
        test::read_file(test::jfk_recording()) + "\r\n--b0undary--\r\n";
    const auto reply = client.Post("/v1/transcribe", {{"x-wim-dax-api-token", kToken}}, form,
                                   "multipart/form-data; boundary=b0undary");
    if (!reply || reply->status != 200) {
        ADD_FAILURE() << (reply ? reply->body : httplib::to_string(reply.error()));
        return "";
    }
    return Json::parse(reply->body).at("text").get<std::string>();
}

// Every row the hub serves; beyond tiny and base only when WIM_DAX_TEST_ALL_WHISPER_ROWS is set,
// for their gigabytes.
std::vector<std::string> served_rows() {
    std::vector<std::string> rows{"tiny", "base"};
    if (std::getenv("WIM_DAX_TEST_ALL_WHISPER_ROWS") != nullptr) {
        rows.insert(rows.end(), {"tiny.en", "base.en", "small", "small.en", "medium", "medium.en",
                                 "whisper-medium-q4_1", "turbo"});
    }
    return rows;
}

// The base row's download takes the built-in recogniser's file when the build tree has it.
bool takes_the_speech_asset(const std::string& id) {
    const auto places = models::speech_asset_places(fs::path(WIM_DAX_BINARY).parent_path(), {});
    return id == models::kSpeechAssetModelId && fs::is_regular_file(places.shared);
}

class WhisperHubBinary : public ::testing::TestWithParam<std::string> {};

TEST_P(WhisperHubBinary, ARowDownloadedFromOpenAIsCheckpointHearsTheRecording) {
    test::DictationHome home;
    if (!home.pulse->ready())
        GTEST_SKIP() << home.pulse->failure();
    const auto run = test::download_through_the_page(home.home, GetParam());
    ASSERT_EQ(run.result["status"], "ok") << run.result.dump();
    if (takes_the_speech_asset(GetParam())) {
        // The same weights as the built-in recogniser's file, which the set-up made.
        EXPECT_EQ(run.phases(), std::vector<std::string>{"complete"});
    } else {
        test::expect_fetched_and_made(run, 3);
    }
    const std::map<std::string, std::string> own_names{
        {"turbo", "ggml-large-v3-turbo.bin"}, {"whisper-medium-q4_1", "whisper-medium-q4_1.bin"}};
    const auto named = own_names.find(GetParam());
    const auto file =
        home.data_dir() / "models" / "stt" /
        (named != own_names.end() ? named->second : fmt::format("ggml-{}.bin", GetParam()));
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(test::model_folder(home.data_dir()),
              std::vector<std::string>{file.filename().string()})
        << "the checkpoint is gone once the file is made";

    const auto port = test::free_loopback_ports(1).front();
    test::choose_with_local_api(home.data_dir(), GetParam(), port, kToken);
    test::BackgroundProcess app({WIM_DAX_BINARY, "--headless"});
    ASSERT_TRUE(app.wait_for_output(test::kAppStartedLine, 30s)) << app.output();
    ASSERT_TRUE(app.wait_for_output("http_api: listening on", test::kLogWait)) << app.output();
    const auto text = transcribed_by_the_local_api(port);
    std::cout << fmt::format("Whisper {} made from the hub on jfk.wav: \"{}\"\n", GetParam(), text);
    EXPECT_EQ(cli::regression::normalize_for_match(text), test::kJfkSentence) << text;
    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait(test::kQuitWait), 0) << app.output();
}

INSTANTIATE_TEST_SUITE_P(Hub, WhisperHubBinary, ::testing::ValuesIn(served_rows()),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::ranges::replace(name, '.', '_');
                             std::ranges::replace(name, '-', '_');
                             return name;
                         });

TEST(WhisperHubRefusal, AFileWhoseBytesDifferFromTheDigestIsRefusedAndLeavesNothing) {
    test::TempHome home;
    home.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    test::FakeHttpServer hub;
    const std::string revision = "169d4a4341b33bc18d8881c4b69c2e104e1cc0af";
    hub.on("GET", "/api/models/openai/whisper-tiny/revision/" + revision,
           test::ScriptedResponse{.body = "{}"});
    // As long as the pinned config.json, other bytes.
    hub.on("GET", fmt::format("/openai/whisper-tiny/resolve/{}/config.json", revision),
           test::ScriptedResponse{.body = std::string(1983, '{')});
    home.set_env("WIM_DAX_HF_BASE_URL", hub.base_url());
    const auto data_dir = home.data_dir() / "com.tavrolin.wimdax";

    const auto run = test::download_through_the_page(home, "tiny");
    ASSERT_EQ(run.result["status"], "error") << run.result.dump();
    const auto sentence = run.result["error"].get<std::string>();
    EXPECT_NE(sentence.find("SHA-256 mismatch for downloaded model: expected "
                            "ffdccec4f3211f4c63310f2b7098f309fe70f3952cedc5e4d11e43f5b2379b98"),
              std::string::npos)
        << sentence;
    EXPECT_EQ(test::model_folder(data_dir), std::vector<std::string>{});
    EXPECT_EQ(std::ranges::count(run.phases(), "converting"), 0);
    EXPECT_TRUE(
        hub.requests("GET", "/openai/whisper-tiny/resolve/" + revision + "/model.safetensors")
            .empty());
}

}  // namespace
}  // namespace wim_dax::app
