// The naming rules shared by the refine catalogue, installs, imports and deletion.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "llm/refine_models/refine_names.h"
#include "settings/field/post_process_api_key_status.h"
#include "settings/field/post_process_models.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/settings_copy.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::llm::refine_models {
namespace {

namespace fs = std::filesystem;

// A slug is lowercase ASCII. Each run of other characters becomes one dash and no such dash stays
// at either end, while dashes already in the text are kept. So "a-:b" gives "a--b": its own dash,
// then one for the colon. The two bytes of the non-ASCII letter fold to a leading dash and vanish.
// That literal is written in two pieces because B and E are hex digits and would otherwise extend
// the escape.
TEST(RefineNames, SlugKeepsSafeCharactersAndFoldsRuns) {
    const struct {
        std::string text;
        std::string slug;
    } cases[] = {
        {"Qwen/Qwen3 4B", "qwen-qwen3-4b"},
        {"hf:qwen-3.5-4b", "hf-qwen-3.5-4b"},
        {" Model Name ", "model-name"},
        {"a--b", "a--b"},
        {"a-:b", "a--b"},
        {"\xC3\x9c"
         "BER",
         "ber"},
        {"::: //", ""},
        {"weights_v1.2", "weights_v1.2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refine_slug(c.text), c.slug) << c.text;
    }
}

// Surrounding blanks are ignored on both sides, one ":latest" suffix is optional on either side,
// and case matters. Any other tag, such as ":4b", makes a different model.
TEST(RefineNames, OllamaNamesMatchWithTheLatestTagOnly) {
    const std::vector<std::string> names = {"  qwen3 ", "llama3:latest"};
    for (const char* found : {"qwen3", "qwen3:latest", "llama3", "llama3:latest", " qwen3\t"}) {
        EXPECT_TRUE(ollama_name_list_contains(names, found)) << found;
    }
    for (const char* missing : {"qwen3:4b", "LLAMA3", "Qwen3", "", "   "}) {
        EXPECT_FALSE(ollama_name_list_contains(names, missing)) << missing;
    }
    EXPECT_FALSE(ollama_name_list_contains({}, "qwen3"));
    EXPECT_TRUE(ollama_names_match("x:latest", "x"));
    EXPECT_TRUE(ollama_names_match("x", "x:latest"));
    // Only one suffix comes off: "x:latest:latest" is at most "x:latest", which still differs from
    // "x".
    EXPECT_FALSE(ollama_names_match("x:latest:latest", "x"));
    // Two empty names are equal as strings but do not match, so a blank entry cannot stand for a
    // model.
    EXPECT_FALSE(ollama_names_match("", ""));
}

// The rows named custom and ollama need no key even at a remote URL, and openai needs none at a
// loopback URL. Where no key is needed, provider_has_api_key answers true without a recorded one.
TEST(RefineNames, ApiKeyNeedFollowsProviderIdAndLocality) {
    settings::SettingsCopy settings;
    // Groq gets no entry here, so its row shows that an absent status counts as no key.
    settings::field::post_process_api_key_status(*settings) = {{"openai", true}};
    const struct {
        settings::PostProcessProvider provider;
        bool requires_key;
        bool has_key;
    } cases[] = {
        {{.id = "custom", .base_url = "https://remote.example/v1"}, false, true},
        {{.id = "ollama", .base_url = "https://remote.example/v1"}, false, true},
        {{.id = "openai", .base_url = "http://127.0.0.1:8080/v1"}, false, true},
        {{.id = "openai", .base_url = "https://api.remote.example/v1"}, true, true},
        {{.id = "groq", .base_url = "https://api.remote.example/v1"}, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(provider_requires_api_key(c.provider), c.requires_key) << c.provider.id;
        EXPECT_EQ(provider_has_api_key(*settings, c.provider), c.has_key) << c.provider.id;
    }
}

TEST(RefineNames, SelectionTestNeedsProviderAndItsModel) {
    settings::SettingsCopy settings;
    settings::field::post_process_provider_id(*settings) = "ollama";
    settings::field::post_process_models(*settings) = {{"ollama", "qwen3"}};
    EXPECT_TRUE(is_selected_refine_model(*settings, "ollama", "qwen3"));
    // Selection compares the stored text exactly; the optional ":latest" of ollama_names_match
    // does not apply.
    EXPECT_FALSE(is_selected_refine_model(*settings, "ollama", "qwen3:latest"));
    EXPECT_FALSE(is_selected_refine_model(*settings, "lmstudio", "qwen3"));
    settings::field::post_process_models(*settings).clear();
    EXPECT_FALSE(is_selected_refine_model(*settings, "ollama", "qwen3"));
}

TEST(RefineNames, ImportFoldersLiveInTheUsersCacheAndEmptySlugsAreRefused) {
    test::TempHome home;
    EXPECT_EQ(refine_import_dir("Qwen/Qwen3 4B"), home.cache_dir() / "com.tavrolin.wimdax" /
                                                      "wim-dax-refine-imports" / "qwen-qwen3-4b");
    // An empty result means the id is accepted; a refusal carries its message. The id ":::" folds
    // to an empty slug, which would leave no folder name of its own below the shared imports
    // folder.
    EXPECT_FALSE(import_folder_refusal("qwen3"));
    EXPECT_EQ(import_folder_refusal(":::"), "Refine model id ':::' cannot name an import folder.");
}

TEST(RefineNames, StagedCopyMustBeANonEmptyFile) {
    test::TempHome home;
    const fs::path folder =
        home.data_dir() / "com.tavrolin.wimdax" / "models" / "llm" / "lfm2-tool";
    fs::create_directories(folder);
    test::write_file(folder / "empty.gguf", "");
    test::write_file(folder / "tool.gguf", "GGUF");
    // A file of zero bytes is treated like a missing one, so a copy that never received data is
    // not offered as a model.
    EXPECT_FALSE(staged_refine_gguf_path("empty.gguf"));
    EXPECT_FALSE(staged_refine_gguf_path("absent.gguf"));
    EXPECT_EQ(staged_refine_gguf_path("tool.gguf"), folder / "tool.gguf");
}

}  // namespace
}  // namespace wim_dax::llm::refine_models
