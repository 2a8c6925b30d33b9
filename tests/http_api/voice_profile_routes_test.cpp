// GET /v1/tts/profiles and /v1/voice-clone/profiles over a real server, reading a profile store
// in a temporary data folder.
#include "http_api/routes/voice_profile_routes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "api_test_server.h"
#include "support/temp_home.h"
#include "tts/voice_profile_files.h"

namespace wim_dax::http_api {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr const char* kPaths[] = {"/v1/tts/profiles", "/v1/voice-clone/profiles"};

struct ProfileRoutes : ::testing::Test {
    ProfileRoutes() { api.serve_with(RouteState(api.loopback, {})); }

    void store(const tts::StoredTtsVoiceProfile& profile) {
        const fs::path dir = *tts::tts_profiles_dir() / profile.id;
        fs::create_directories(dir);
        ASSERT_TRUE(tts::save_voice_profile(dir, profile));
    }

    wim_dax::test::TempHome home;
    test::ApiTestServer api;
};

TEST_F(ProfileRoutes, BothPathsListTheProfilesByLabelWithEveryKey) {
    for (const char* path : kPaths) {
        const auto empty = api.call("GET", path);
        EXPECT_EQ(empty.status, 200) << path;
        EXPECT_EQ(empty.body, "[]") << path << ": no profile folder yet";
    }
    store({.id = "b",
           .label = "beta",
           .description = "Low voice",
           .reference_audio_file_name = "reference.wav",
           .sample_rate_hz = 24'000});
    std::ofstream(*tts::tts_profiles_dir() / "b" / "reference.wav") << "RIFF";
    store({.id = "a",
           .label = "Alpha",
           .compatible_provider_ids = {"xtts"},
           .compatible_model_ids = {"xtts-v2"}});
    store({.id = "g", .label = "gamma"});

    for (const char* path : kPaths) {
        const auto reply = api.call("GET", path);
        ASSERT_EQ(reply.status, 200) << path << ": " << reply.body;
        EXPECT_EQ(reply.content_type, "application/json");
        const auto listed = Json::parse(reply.body);
        ASSERT_EQ(listed.size(), 3u) << reply.body;
        EXPECT_EQ(listed[0]["label"], "Alpha");
        EXPECT_EQ(listed[1]["label"], "beta");
        EXPECT_EQ(listed[2]["label"], "gamma");
        // Every key in order, absent values as null.
        EXPECT_EQ(listed[0], (Json{{"id", "a"},
                                   {"label", "Alpha"},
                                   {"description", nullptr},
                                   {"transcript", nullptr},
                                   {"compatible_provider_ids", {"xtts"}},
                                   {"compatible_model_ids", {"xtts-v2"}},
                                   {"has_reference_audio", false},
                                   {"reference_audio_path", nullptr},
                                   {"sample_rate_hz", nullptr},
                                   {"ready", false},
                                   {"continuous_improvement_enabled", false},
                                   {"collected_audio_duration_secs", 0.0},
                                   {"satisfactory_threshold_secs", 60.0},
                                   {"fully_optimized", false}}))
            << reply.body;
        EXPECT_EQ(listed[1]["description"], "Low voice");
        EXPECT_EQ(listed[1]["has_reference_audio"], true);
        EXPECT_EQ(listed[1]["sample_rate_hz"], 24'000);
    }
}

TEST_F(ProfileRoutes, AFolderWithoutMetadataFailsTheListAndTheTokenComesFirst) {
    store({.id = "a", .label = "Alpha"});
    fs::create_directories(*tts::tts_profiles_dir() / "half-made");
    for (const char* path : kPaths) {
        const auto without_token = test::send("GET", api.url(path));
        EXPECT_EQ(without_token.status, 401) << path;
        const auto reply = api.call("GET", path);
        EXPECT_EQ(reply.status, 500) << path;
        EXPECT_TRUE(reply.body.starts_with(R"({"error":"Failed to read TTS profile metadata: )"))
            << reply.body;
    }
}

}  // namespace
}  // namespace wim_dax::http_api
