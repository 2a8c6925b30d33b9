// The Ollama models offered for download: the registry's small ones, then the built-in list.
#include <gtest/gtest.h>

#include <algorithm>

#include "llm/ollama/ollama_registry.h"
#include "support/fake_http_server.h"
#include "support/temp_home.h"

namespace wim_dax::llm::ollama {
namespace {

// Keeps the order of the models, which the tests compare.
std::vector<std::string> ids(const std::vector<OllamaModelInfo>& models) {
    std::vector<std::string> result;
    for (const auto& model : models) {
        result.push_back(model.id);
    }
    return result;
}

TEST(OllamaRegistry, SizeLimitReadsParameterTokensAndBytes) {
    const struct {
        std::string name;
        std::uint64_t size;
        bool too_large;
    } cases[] = {
        {"qwen:1.5b", 0, false},
        {"x:11b", 0, false},
        {"smollm2:135m", 0, false},
        {"x:12b", 0, true},
        {"x:11.5B", 0, true},
        {"x:12000m", 0, true},
        {"x 7 b", 0, false},
        {"x 12 b", 0, true},
        {"plain", 11'000'000'000ULL, false},
        {"plain", 11'000'000'001ULL, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(exceeds_ollama_size_limit(c.name, c.size), c.too_large)
            << c.name << " " << c.size;
    }
}

TEST(OllamaRegistry, UnusableRegistryGivesTheBuiltInRows) {
    // One unusable entry is enough to give up the registry's answer: a missing name or a negative
    // size falls back to the built-in rows just as broken JSON or an empty list does.
    const std::vector<std::string> bodies = {"not json", R"({"models":[]})", R"({"other":1})",
                                             R"({"models":[{"size":5}]})",
                                             R"({"models":[{"name":"a","size":-1}]})"};
    for (const auto& body : bodies) {
        test::TempHome home;
        test::FakeHttpServer server;
        server.on("GET", "/api/tags", test::ScriptedResponse{.body = body});
        home.set_env("WIM_DAX_OLLAMA_REGISTRY_URL", server.base_url());
        const auto models = fetch_recommended_ollama_models();
        EXPECT_EQ(models, builtin_recommended_ollama_models()) << body;
    }
    const auto builtin = builtin_recommended_ollama_models();
    ASSERT_FALSE(builtin.empty());
    // The next test relies on this first row, which must follow directly after the registry's
    // models.
    EXPECT_EQ(builtin.front(),
              (OllamaModelInfo{"qwen2.5:0.5b", "Qwen 2.5 0.5B", "~0.4 GB — ultra-tiny", false}));
    EXPECT_NE(std::ranges::find(builtin, "deepseek-coder:1.3b", &OllamaModelInfo::id),
              builtin.end());
    EXPECT_TRUE(std::ranges::none_of(builtin, &OllamaModelInfo::is_pulled));
}

TEST(OllamaRegistry, OffersSmallRegistryModelsNewestFirst) {
    test::TempHome home;
    test::FakeHttpServer server;
    // Six of the twelve rows survive. The embedding, VL and clip models are dropped by name
    // whatever the case of the letters, "sizeless" for having no size, "big" for one byte too many
    // in spite of its 1b, and "llama3:70b" for its name in spite of its 100 bytes.
    server.on("GET", "/api/tags", test::ScriptedResponse{.body = R"({"models":[
        {"name":"old:1b","modified_at":"2024-01-01","size":1234567890},
        {"name":"gemma3:1b","modified_at":"2025-05-01","size":815000000},
        {"name":"b:1b","modified_at":"2025-06-01","size":100},
        {"name":"a:1b","modified_at":"2025-06-01","size":100},
        {"name":"undated:1b","size":100},
        {"name":"nomic-Embed-text","modified_at":"2025-07-01","size":100},
        {"name":"qwen2.5-VL:3b","modified_at":"2025-07-01","size":100},
        {"name":"clip:1b","modified_at":"2025-07-01","size":100},
        {"name":"sizeless:1b","modified_at":"2025-07-01"},
        {"name":"big:1b","modified_at":"2025-07-01","size":11000000001},
        {"name":"edge:1b","modified_at":"2025-07-01","size":11000000000},
        {"name":"llama3:70b","modified_at":"2025-07-01","size":100}
    ]})"});
    home.set_env("WIM_DAX_OLLAMA_REGISTRY_URL", server.base_url());
    const auto models = fetch_recommended_ollama_models();
    const auto listed = ids(models);
    // Guards the iterator seven places in, which would be invalid on a shorter list.
    ASSERT_GE(listed.size(), 7u);
    // Newest first; "a" and "b" share a date and are ordered by name, and the undated model comes
    // last of the registry's rows.
    EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.begin() + 7),
              (std::vector<std::string>{"edge:1b", "a:1b", "b:1b", "gemma3:1b", "old:1b",
                                        "undated:1b", "qwen2.5:0.5b"}));
    // The joined list must not show the same model twice.
    EXPECT_EQ(std::ranges::count(listed, "gemma3:1b"), 1);
    // Sizes are in decimal gigabytes: 1234567890 bytes is 1.2, where binary units would give 1.1.
    EXPECT_EQ(models[4].description, "~1.2 GB — available from Ollama registry");
    EXPECT_EQ(models[4].label, "old:1b");
    // Six rows from the registry and twenty from the built-in list.
    EXPECT_EQ(listed.size(), 6u + 20u);
    EXPECT_EQ(
        serialize_ollama_model_info(models[0]).dump(),
        R"({"id":"edge:1b","label":"edge:1b","description":"~11.0 GB — available from Ollama registry","is_pulled":false})");
}

}  // namespace
}  // namespace wim_dax::llm::ollama
