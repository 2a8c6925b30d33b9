// mlx-audio engines built by the transcription manager: which model reference the server is
// asked to load, and how the shared usage keeps a model loaded while any engine uses it.
#include <gtest/gtest.h>

#include "stt/engine_construction.h"
#include "stt/servers/mlx_model_usage.h"
#include "stt/servers/server_fixture.h"
#include "support/fake_http_server.h"

namespace wim_dax::stt::servers {
namespace {

using namespace testing;
using test::FakeHttpServer;
using test::ScriptedResponse;

std::vector<std::string> loaded_names(const FakeHttpServer& server, const std::string& method) {
    std::vector<std::string> names;
    for (const auto& request : server.requests(method, "/v1/models")) {
        // Counts on every request to this route naming its model in the query.
        names.push_back(request.query.find("model_name")->second);
    }
    return names;
}

struct MlxHarness {
    MlxHarness() {
        server.on("POST", "/v1/models", ScriptedResponse{.body = "{}"});
        server.on("DELETE", "/v1/models", ScriptedResponse{.body = "{}"});
        // Tests that need a refusing server overwrite this address before they call manager().
        s.options.endpoints.mlx_audio_url = server.base_url();
    }
    // Declared before s and so destroyed after it: engines that s still holds can send their
    // unload to a running server.
    FakeHttpServer server;
    ServerHarness s;
};

// Three models for three outcomes: the first has a config and weights and is loaded from its
// folder, the second has only a config and falls back to the repository name, the third has
// neither a folder nor a known repository.
TEST(MlxAudio, ModelReferenceIsTheReadyFolderElseTheRepository) {
    MlxHarness m;
    m.s.add_model("mlx-qwen3-asr-0.6b", models::EngineType::MlxAudioStt);
    m.s.add_model("mlx-parakeet-v3", models::EngineType::MlxAudioStt);
    m.s.add_model("mlx-unmapped", models::EngineType::MlxAudioStt);
    const auto ready = m.s.model_dir("mlx-qwen3-asr-0.6b");
    stt::testing::write_file(ready / "config.json", "{}");
    stt::testing::write_file(ready / "weights-a.safetensors");
    stt::testing::write_file(m.s.model_dir("mlx-parakeet-v3") / "config.json", "{}");

    auto& manager = m.s.manager();
    EXPECT_TRUE(manager.load_model("mlx-qwen3-asr-0.6b"));
    EXPECT_TRUE(manager.load_model("mlx-parakeet-v3")) << "a folder without weights is not ready";
    const auto unmapped = manager.load_model("mlx-unmapped");

    ASSERT_FALSE(unmapped);
    EXPECT_EQ(unmapped.error(), "No runnable mlx-audio model mapping found for mlx-unmapped");
    // The refused model sent no request, so two names arrive for three loads.
    EXPECT_EQ(loaded_names(m.server, "POST"),
              (std::vector<std::string>{ready.string(), "mlx-community/parakeet-tdt-0.6b-v3"}));
    // The refused load counts as well: the server is ensured before the missing mapping is found.
    EXPECT_EQ(m.s.sidecar.ensured, 3);
}

TEST(MlxAudio, WithoutSupervisorNoEngineIsBuilt) {
    MlxHarness m;
    m.s.add_model("mlx-parakeet-v3", models::EngineType::MlxAudioStt);
    // The manager is made by hand to get a builder without a supervisor, which manager() of the
    // harness would not show.
    auto options = m.s.h.options();
    options.sidecar_builder = sidecar_engine_builder(m.s.options);
    auto manager = *TranscriptionManager::create(options);

    const auto loaded = manager.load_model("mlx-parakeet-v3");

    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), "SidecarManager is not available.");
    // The load fails before any request goes out, although the server at the configured address
    // would answer.
    EXPECT_TRUE(m.server.requests().empty());
}

TEST(MlxAudio, TwoEnginesOnOneModelUnloadOnlyAfterTheSecondRelease) {
    MlxHarness m;
    m.s.add_model("mlx-parakeet-v3", models::EngineType::MlxAudioStt);
    // The builder is called directly, so that two engines on the same model live at once.
    auto builder = sidecar_engine_builder(m.s.options);
    const auto info = *m.s.h.lookup->get_model_info("mlx-parakeet-v3");

    auto first = builder->build(m.s.sidecar, "mlx-parakeet-v3", info);
    auto second = builder->build(m.s.sidecar, "mlx-parakeet-v3", info);
    ASSERT_TRUE(first && second);
    // The count is kept by model reference, here the repository name because no ready folder
    // exists.
    EXPECT_EQ(mlx_model_use_count("mlx-community/parakeet-tdt-0.6b-v3"), 2u);

    // Takes the count from 2 to 1, so no request may follow; the second release takes it to 0 and
    // sends the unload.
    EXPECT_TRUE((*first)->release_model());
    EXPECT_TRUE(m.server.requests("DELETE", "/v1/models").empty());
    EXPECT_TRUE((*second)->release_model());
    EXPECT_EQ(loaded_names(m.server, "DELETE"),
              std::vector<std::string>{"mlx-community/parakeet-tdt-0.6b-v3"});
    // Destroys the engine inside the result. Its destructor must see that the use was already
    // given back, or a second DELETE would follow.
    first->reset();
    second->reset();
    EXPECT_EQ(m.server.requests("DELETE", "/v1/models").size(), 1u)
        << "released engines release nothing more when dropped";
}

TEST(MlxAudio, FailedUnloadKeepsTheUseAndFailsTheNextLoad) {
    MlxHarness m;
    FakeHttpServer failing;
    failing.on("POST", "/v1/models", ScriptedResponse{.body = "{}"});
    failing.on("DELETE", "/v1/models", ScriptedResponse{.status = 500});
    // Starts unregistered; registering it sets the flag that is checked below.
    MlxModelUse use{"repo/kept", false};
    register_mlx_model_use(use);

    auto released = release_mlx_engine_model(failing.base_url(), use);

    ASSERT_FALSE(released);
    // The server may still hold the model after a failed unload, so the use stays counted and can
    // be released again later.
    EXPECT_TRUE(use.registered);
    EXPECT_EQ(mlx_model_use_count("repo/kept"), 1u);
    // The counts live outside the harness, so the use is given back by hand and does not reach
    // other tests.
    EXPECT_TRUE(release_mlx_model_use(use));

    m.s.options.endpoints.mlx_audio_url = failing.base_url();
    m.s.add_model("mlx-parakeet-v3", models::EngineType::MlxAudioStt);
    m.s.add_model("mlx-voxtral-mini-3b", models::EngineType::MlxAudioStt);
    auto& manager = m.s.manager();
    // The second load can only fail on the release if this model is held, so going on without it
    // would prove nothing.
    ASSERT_TRUE(manager.load_model("mlx-parakeet-v3"));
    const auto next = manager.load_model("mlx-voxtral-mini-3b");
    ASSERT_FALSE(next);
    // The message names both models: the one that was to be loaded and, in the inner error, the
    // one that could not be unloaded.
    EXPECT_TRUE(next.error().starts_with(
        "Failed to release the previous mlx-audio model before loading 'mlx-voxtral-mini-3b': "
        "mlx-audio model unload failed for 'mlx-community/parakeet-tdt-0.6b-v3': HTTP 500"))
        << next.error();
}

TEST(MlxAudio, IdleReleaseSkipsAModelTakenAgain) {
    FakeHttpServer server;
    server.on("DELETE", "/v1/models", ScriptedResponse{.body = "{}"});
    MlxModelUse again{"repo/idle", false};
    register_mlx_model_use(again);

    // The use count is 1 here, as when a model is taken again before its idle timer fires. After
    // the release below it is 0, and the same call sends one DELETE.
    run_idle_release(server.base_url(), "repo/idle");
    EXPECT_TRUE(server.requests().empty());

    EXPECT_TRUE(release_mlx_model_use(again));
    run_idle_release(server.base_url(), "repo/idle");
    EXPECT_EQ(server.requests("DELETE", "/v1/models").size(), 1u);
}

TEST(MlxAudio, PreloadFailureIsAnnouncedAndLeavesNoUse) {
    MlxHarness m;
    FakeHttpServer refusing;
    // Only the load is scripted to fail; the outcome of the cleanup that follows must not replace
    // the preload error.
    refusing.on("POST", "/v1/models", ScriptedResponse{.status = 500});
    m.s.options.endpoints.mlx_audio_url = refusing.base_url();
    m.s.add_model("mlx-parakeet-tdt-1.1b", models::EngineType::MlxAudioStt);

    const auto loaded = m.s.manager().load_model("mlx-parakeet-tdt-1.1b");

    ASSERT_FALSE(loaded);
    EXPECT_TRUE(loaded.error().starts_with(
        "Failed to preload mlx-audio model mlx-parakeet-tdt-1.1b: mlx-audio model preload "
        "failed: HTTP 500"))
        << loaded.error();
    // The use taken for the load is given back on failure; otherwise the count would stay at 1 and
    // later releases would never unload the model.
    EXPECT_EQ(mlx_model_use_count("mlx-community/parakeet-tdt-1.1b"), 0u);
    EXPECT_EQ(refusing.requests("DELETE", "/v1/models").size(), 1u) << "the last use cleans up";
    EXPECT_EQ(m.s.h.model_events().back(), "loading_failed");
}

TEST(MlxAudio, ServerAddressesCanBeMovedByTheEnvironment) {
    test::TempHome home;
    // Cleared first, so that settings of the machine running the tests cannot pass for defaults.
    home.unset_env("WIM_DAX_MLX_AUDIO_URL");
    home.unset_env("WIM_DAX_GEMMA_STT_PORT");
    home.unset_env("WIM_DAX_HIGGS_STT_PORT");
    auto defaults = server_endpoints_from_environment();
    EXPECT_EQ(defaults.mlx_audio_url, "http://127.0.0.1:8018");
    EXPECT_EQ(defaults.gemma_port, 8028);
    EXPECT_EQ(defaults.higgs_port, 8038);

    home.set_env("WIM_DAX_MLX_AUDIO_URL", "http://127.0.0.1:9018");
    home.set_env("WIM_DAX_GEMMA_STT_PORT", "9028");
    home.set_env("WIM_DAX_HIGGS_STT_PORT", "not a port");
    const auto moved = server_endpoints_from_environment();
    EXPECT_EQ(moved.mlx_audio_url, "http://127.0.0.1:9018");
    EXPECT_EQ(moved.gemma_port, 9028);
    EXPECT_EQ(moved.higgs_port, 8038) << "an unreadable port keeps the default";
}

}  // namespace
}  // namespace wim_dax::stt::servers
