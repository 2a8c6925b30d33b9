// A Whisper file whose tensor carries a dimension of 1 more or less, as a mirror serves it or as
// it lies in the external model folder: the running program refuses it by the tensor's name,
// stays up with the model selected, and says why in its health check and on the model's row.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "local_api_fixture.h"
#include "settings_store_file.h"
#include "stt/engines/whisper_ggml/model_writer.h"
#include "support/eventually.h"
#include "support/fake_http_server.h"
#include "support/file_bytes.h"
#include "support/speech_fixture.h"

namespace wim_dax::app {
namespace {

namespace fs = std::filesystem;
namespace ggml = stt::engines::whisper_ggml;
using Json = nlohmann::json;
using namespace std::chrono_literals;

using ggml::test::ReshapedTensor;

class ModelShapesExactStart : public test::LocalApiBinary {
protected:
    void write_settings(const std::function<void(Json&)>& more) {
        test::write_settings_store(home.data_dir(), [&](Json& s) {
            test::offline_dictation(s);
            s["selected_language"] =
                "en";  // a Whisper language: the run at start reaches the engine
            s["http_api_enabled"] = true;
            s["http_api_port"] = port;
            s["http_api_token"] = test::kLocalApiToken;
            more(s);
        });
    }

    // The health check's account of the selected model's failure, once the load at start has
    // made one; the program answers it, so it is still up.
    Json model_failure() {
        Json failure = Json::object();
        bool ended = false;
        const bool reported = test::eventually(
            [&] {
                ended = app->wait(0ms).has_value();
                const auto [status, body] = api.get("/v1/health");
                if (status == 200) {
                    failure = Json::parse(body).value("model_failure", Json::object());
                }
                return ended || !failure.empty();
            },
            120s);
        EXPECT_TRUE(reported && !ended) << app->output();
        return failure;
    }

    Json base_row() {
        const auto [status, body] = api.get("/v1/model-platform");
        EXPECT_EQ(status, 200) << body;
        const Json overview = Json::parse(body);
        for (const auto& row : overview["stt"]["models"]) {
            if (row["id"] == "base") {
                return row;
            }
        }
        ADD_FAILURE() << "no row for base: " << body;
        return {};
    }

    void expect_said_why(const ReshapedTensor& c) {
        const Json failure = model_failure();
        EXPECT_EQ(failure.value("model_id", ""), "base");
        EXPECT_NE(failure.value("error", "").find(c.refusal()), std::string::npos) << failure;
        const Json row = base_row();
        EXPECT_EQ(row.value("readiness_status", ""), "failed") << row;
        ASSERT_TRUE(row.contains("readiness_issues")) << row;
        EXPECT_NE(row["readiness_issues"][0].get<std::string>().find(c.refusal()),
                  std::string::npos)
            << row;
        EXPECT_FALSE(row.value("active", true)) << row;
    }

    std::string go_forward_wav() const { return test::read_file(test::speech_file("go forward")); }
};

TEST_F(ModelShapesExactStart, AMirroredFileIsRefusedWhenChosenAndAtEveryStartAfter) {
    const auto reshaped = ggml::test::writing_past_the_end().front();
    const auto served = home.home.root() / "ggml-base.bin";
    ggml::test::write_reshaped_model(served, reshaped);
    test::FakeHttpServer mirror;
    mirror.on("GET", "/ggml-base.bin",
              {.content_type = "application/octet-stream", .body = test::read_file(served)});
    home.home.set_env("WIM_DAX_STT_MODEL_URL_BASE", mirror.base_url() + "/ggml-base.bin");
    write_settings([](Json&) {});
    ASSERT_NO_FATAL_FAILURE(start());

    auto [status, body] = api.post("/v1/models/stt/download", R"({"model_id":"base"})");
    ASSERT_EQ(status, 200) << body << app->output();
    std::tie(status, body) = api.post("/v1/models/stt/select", R"({"model_id":"base"})");
    EXPECT_NE(body.find(reshaped.refusal()), std::string::npos) << status << body;
    stop();
    // Whether or not the refused choice was kept, the next start has the file selected.
    write_settings([](Json& s) { s["selected_model"] = "base"; });

    ASSERT_NO_FATAL_FAILURE(start());
    expect_said_why(reshaped);
    std::tie(status, body) = api.transcribe(go_forward_wav());
    EXPECT_NE(status, 200) << body;
    EXPECT_NE(body.find(reshaped.refusal()), std::string::npos) << body;
    expect_said_why(reshaped);
    stop();
}

class ModelShapesExactExternal : public ModelShapesExactStart,
                                 public ::testing::WithParamInterface<ReshapedTensor> {};

TEST_P(ModelShapesExactExternal, AFileInTheExternalFolderLeavesTheProgramUpSayingWhy) {
    const auto folder = home.home.root() / "model-drive";
    fs::create_directories(folder / "stt");
    ggml::test::write_reshaped_model(folder / "stt" / "ggml-base.bin", GetParam());
    write_settings([&](Json& s) {
        s["external_model_storage_enabled"] = true;
        s["external_model_storage_path"] = folder.string();
        s["selected_model"] = "base";
    });
    ASSERT_NO_FATAL_FAILURE(start());
    expect_said_why(GetParam());
    stop();
}

INSTANTIATE_TEST_SUITE_P(Tensors, ModelShapesExactExternal,
                         ::testing::ValuesIn(ggml::test::writing_past_the_end()),
                         [](const auto& info) { return std::string(info.param.case_name); });

}  // namespace
}  // namespace wim_dax::app
