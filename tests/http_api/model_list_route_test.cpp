// GET /v1/models: the usable-model filter as a table, and the route over a real model manager.
#include "http_api/model_list_route.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model_route_fixture.h"

namespace wim_dax::http_api {
namespace {

using models::EngineType;
using models::ModelInfo;

// Checks which model ids GET /v1/models reports, first by calling usable_model_ids on hand-made
// rows, then by requests to a running server. The direct calls cover engine, download state and
// url in combination. The route tests start from the server the fixture sets up, then change the
// model folder, the loaded model or the set of managers and compare exact reply bodies.
ModelInfo row(std::string id, EngineType engine, bool downloaded, bool has_url) {
    ModelInfo info;
    info.id = std::move(id);
    info.engine_type = engine;
    info.is_downloaded = downloaded;
    if (has_url) {
        info.url = "https://example.invalid/model";
    }
    return info;
}

TEST(ModelListRoute, TheFilterListsWhatCanRunNow) {
    const std::vector<ModelInfo> table = {
        row("apple", EngineType::AppleSpeech, false, false),
        row("apple-live", EngineType::AppleSpeechStreaming, true, false),
        row("whisper-ready", EngineType::Whisper, true, true),
        row("whisper-downloading", EngineType::Whisper, false, true),
        row("mlx-runtime", EngineType::MlxAudioStt, false, false),
        row("gemma-runtime", EngineType::GemmaAudioStt, false, false),
        row("higgs-runtime", EngineType::HiggsAudioStt, false, false),
        row("mlx-download", EngineType::MlxAudioStt, false, true),
        row("mlx-downloaded", EngineType::MlxAudioStt, true, true),
        row("parakeet-no-url", EngineType::Parakeet, false, false),
    };
    // MLX cannot run on this computer, whatever lies on disk.
    const std::vector<std::string> runtime_and_ready = {"whisper-ready", "gemma-runtime",
                                                        "higgs-runtime"};
    // gemma-runtime, higgs-runtime and parakeet-no-url carry the same flags, neither downloaded
    // nor with a url, yet only the first two are listed: the engine decides.
    EXPECT_EQ(usable_model_ids(table, false), runtime_and_ready);
    std::vector<std::string> with_system = {"apple", "apple-live"};
    // Order counts in the comparison. The Apple rows lead the table, so they lead here too, and
    // apple is listed although its downloaded flag is false.
    with_system.insert(with_system.end(), runtime_and_ready.begin(), runtime_and_ready.end());
    EXPECT_EQ(usable_model_ids(table, true), with_system);
    EXPECT_TRUE(usable_model_ids({}, true).empty());
}

struct ModelListRouteServer : ::testing::Test, test::ModelRouteFixture {};

TEST_F(ModelListRouteServer, ListsTheDownloadedModelsAndTheLoadedOneEvenWhenItIsNotListed) {
    home().override_dir("WIM_DAX_POCKETSPHINX_MODEL_DIR");  // an empty folder: no system speech
    auto reply = api.call("GET", "/v1/models");
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.body, R"({"current":null,"available":[]})");

    // The file arrives while the server is already running, so the next request must see the
    // folder as it is now.
    base().place_file("ggml-small.bin");
    ASSERT_TRUE(base().transcription->load_model("large-v3").has_value());
    reply = api.call("GET", "/v1/models");
    EXPECT_EQ(reply.body, R"({"current":"large-v3","available":["small"]})");
}

TEST_F(ModelListRouteServer, TheTokenComesBeforeTheManagersAndTranscriptionBeforeModels) {
    serve_without({ModelManagerNeed::Models, ModelManagerNeed::Transcription});
    // Sent without the token while both managers are absent: 401 rather than 503 shows which check
    // runs first.
    EXPECT_EQ(test::send("GET", api.url("/v1/models")).status, 401);
    auto reply = api.call("GET", "/v1/models");
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.body, R"({"error":"TranscriptionManager not ready"})");
    serve_without({ModelManagerNeed::Models});
    reply = api.call("GET", "/v1/models");
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.body, R"({"error":"ModelManager not ready"})");
}

}  // namespace
}  // namespace wim_dax::http_api
