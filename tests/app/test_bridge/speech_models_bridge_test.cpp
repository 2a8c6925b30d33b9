// The recognition models on a fresh home of the real wim_dax binary: the offline recogniser is
// there and chosen before any download, what cannot run here says why, and a person can use it
// through the pages' commands, the local API and the command-line client.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "app/test_bridge/running_app_session.h"
#include "support/background_process.h"
#include "support/fake_http_server.h"
#include "support/file_bytes.h"
#include "support/free_ports.h"
#include "support/process.h"
#include "support/speech_fixture.h"

namespace wim_dax::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class SpeechModelsBinary : public test_bridge::RunningAppSession {
protected:
    void SetUp() override {
        if (!fs::exists(test::kGoForwardRecording)) {
            GTEST_SKIP() << "pocketsphinx-testdata is not installed";
        }
        home_.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        home_.set_env("WIM_DAX_HF_BASE_URL", hub_.base_url());  // no collections listed
    }

    // The data of a call that must succeed.
    json data(int id, const std::string& command, json args = json::object()) {
        const json answer = invoke(id, command, std::move(args));
        EXPECT_EQ(answer["status"], "ok") << command << ": " << answer.dump();
        return answer["data"];
    }

    static const json& row(const json& rows, std::string_view id) {
        for (const auto& model : rows) {
            if (model["id"] == id) {
                return model;
            }
        }
        throw std::runtime_error("no row " + std::string(id));
    }

    test::FakeHttpServer hub_;
};

TEST_F(SpeechModelsBinary, AFreshHomeDictatesWithTheSystemRecogniserBeforeAnyDownload) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_FALSE(
        fs::exists(home_.data_dir() / "com.tavrolin.wimdax" / "models" / "stt" / "ggml-small.bin"));

    // The pages' list: the recogniser is there, recommended, and the rows that cannot run here
    // are not recommended.
    const json models = data(1, "get_available_models");
    const auto& system = row(models, "apple-speech-analyzer");
    EXPECT_TRUE(system["is_downloaded"]);
    EXPECT_TRUE(system["is_recommended"]);
    EXPECT_FALSE(row(models, "mlx-whisper-large-v3-turbo")["is_recommended"]);
    EXPECT_EQ(data(2, "get_current_model"), "apple-speech-analyzer")
        << "the start-up selection chose it";

    const json overview =
        json::parse(data(3, "get_model_platform_overview_json").get<std::string>());
    const auto& stt = overview["stt"]["models"];
    EXPECT_TRUE(row(stt, "apple-speech-analyzer")["active"]);
    for (const auto& model : models) {
        if (model["is_recommended"]) {
            EXPECT_NE(row(stt, model["id"].get<std::string>())["readiness_status"], "unavailable")
                << model["id"];
        }
    }
    const auto& mlx = row(stt, "mlx-parakeet-v3");
    EXPECT_EQ(mlx["readiness_status"], "unavailable");
    EXPECT_EQ(
        mlx["readiness_issues"],
        json{
            "MLX models need the MLX runtime and their converted models, which this build does not "
            "have for Linux; this computer cannot run them."});

    const json refused = invoke(4, "download_model", {{"modelId", "parakeet-tdt-0.6b-v2"}});
    EXPECT_EQ(refused["error"],
              "Parakeet V2 cannot be downloaded: the model hub here does not serve "
              "nvidia/parakeet-tdt-0.6b-v2, the checkpoint Wim Dax would make it from. Place its "
              "folder among the models, or set WIM_DAX_STT_MODELS_BASE_URL to a mirror of its "
              "archive.");

    // The local API, switched on from the settings page's own commands.
    const std::uint16_t port = test::free_loopback_ports(1).front();
    data(5, "set_http_api_port", {{"port", port}});
    data(6, "set_http_api_enabled", {{"enabled", true}});
    const std::string token = data(7, "reveal_http_api_token");
    httplib::Client api("127.0.0.1", port);
    api.set_read_timeout(std::chrono::seconds(30));
    const httplib::Headers auth{{"x-wim-dax-api-token", token}};

    const auto selected = api.Post("/v1/models/stt/select", auth,
                                   R"({"model_id":"apple-speech-analyzer"})", "application/json");
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->status, 200) << selected->body;
    const auto listed = api.Get("/v1/models", auth);
    ASSERT_TRUE(listed);
    const json usable = json::parse(listed->body);
    EXPECT_EQ(usable["current"], "apple-speech-analyzer") << listed->body;
    const auto& available = usable["available"];
    EXPECT_NE(std::ranges::find(available, "apple-speech-analyzer"), available.end());
    EXPECT_EQ(std::ranges::find(available, "mlx-parakeet-v3"), available.end());

    const fs::path wav = home_.root() / "go.wav";
    ASSERT_EQ(test::run_process({"sox", "-t", "raw", "-r", "16000", "-e", "signed-integer", "-b",
                                 "16", "-c", "1", test::kGoForwardRecording, wav.string()})
                  .exit_code,
              0);
    const std::string form =
        "--b0undary\r\nContent-Disposition: form-data; name=\"file\"; "
        "filename=\"go.wav\"\r\nContent-Type: audio/wav\r\n\r\n" +
        test::read_file(wav) + "\r\n--b0undary--\r\n";
    const auto heard =
        api.Post("/v1/transcribe", auth, form, "multipart/form-data; boundary=b0undary");
    ASSERT_TRUE(heard);
    ASSERT_EQ(heard->status, 200) << heard->body;
    EXPECT_EQ(json::parse(heard->body)["text"], test::kGoForwardText) << heard->body;

    // The command-line client lists it too.
    home_.set_env("WIM_DAX_API_PORT", std::to_string(port));
    home_.set_env("WIM_DAX_API_TOKEN", token);
    const auto cli = test::run_process_split({WIM_DAX_BINARY, "models"});
    EXPECT_EQ(cli.exit_code, 0) << cli.err;
    EXPECT_TRUE(cli.out.starts_with("current: apple-speech-analyzer\navailable:\n")) << cli.out;
    EXPECT_NE(cli.out.find("\n  apple-speech-analyzer\n"), std::string::npos) << cli.out;
}

}  // namespace
}  // namespace wim_dax::app
