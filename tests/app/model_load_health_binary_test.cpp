// The health check answers while the selected model loads and warms up at start: a Whisper file
// of f32 weights, the slowest kind to run in the sanitised build, keeps the load going for
// seconds, and the check is asked all along.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "local_api_fixture.h"
#include "settings_store_file.h"
#include "stt/engines/whisper_ggml/model_writer.h"
#include "support/eventually.h"

namespace wim_dax::app {
namespace {

namespace fs = std::filesystem;
namespace ggml = stt::engines::whisper_ggml;
using Json = nlohmann::json;
using namespace std::chrono_literals;

constexpr std::string_view kWarmedUp = "Warmed up model base";

using HealthWhileModelLoads = test::LocalApiBinary;

TEST_F(HealthWhileModelLoads, TheCheckAnswersWhileAnF32WhisperModelLoadsAndWarmsUp) {
    const auto folder = home.home.root() / "model-drive";
    fs::create_directories(folder / "stt");
    fs::copy_file(
        ggml::test::cached_model(ggml::test::tiny_shape(), {.weight_type = ggml::TensorType::F32}),
        folder / "stt" / "ggml-base.bin");
    test::write_settings_store(home.data_dir(), [&](Json& s) {
        test::offline_dictation(s);
        s["selected_language"] = "en";
        s["http_api_enabled"] = true;
        s["http_api_port"] = port;
        s["http_api_token"] = test::kLocalApiToken;
        s["external_model_storage_enabled"] = true;
        s["external_model_storage_path"] = folder.string();
        s["selected_model"] = "base";
    });
    // The load at start is under way once the program says it started.
    ASSERT_NO_FATAL_FAILURE(start());
    int answered_while_loading = 0;
    bool ended = false;
    const bool warmed = test::eventually(
        [&] {
            const bool before = app->output().find(kWarmedUp) == std::string::npos;
            const auto [status, body] = api.get("/v1/health");
            EXPECT_EQ(status, 200) << body;
            const bool after = app->output().find(kWarmedUp) == std::string::npos;
            answered_while_loading += before && after && status == 200 ? 1 : 0;
            ended = app->wait(0ms).has_value();
            return !after || ended;
        },
        600s);
    ASSERT_TRUE(warmed && !ended) << app->output();
    EXPECT_GT(answered_while_loading, 0) << app->output();
    stop();
}

}  // namespace
}  // namespace wim_dax::app
