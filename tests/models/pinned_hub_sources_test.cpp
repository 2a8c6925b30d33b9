// Every row fetched file by file from the hub names a commit and, for each file, its length and
// SHA-256, and is saved where its engine looks; so does every Whisper row made from OpenAI's
// checkpoint.
#include "models/pinned_hub_source.h"

#include <algorithm>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "models/hub_checkpoint_source.h"
#include "models/model_catalog.h"
#include "models/model_sources.h"
#include "support/temp_home.h"

namespace wim_dax::models {
namespace {

// The length is compared first, so the pattern runs only on text of the right size. Upper-case
// digits are refused. A commit is checked with 40 digits and a SHA-256 with 64, two for each of
// its 32 bytes.
bool is_hex(std::string_view text, std::size_t length) {
    static const std::regex lower_hex("[0-9a-f]+");
    return text.size() == length && std::regex_match(std::string(text), lower_hex);
}

TEST(PinnedHubSources, NameACommitAndADigestForEveryFile) {
    test::TempHome home;
    const auto rows = builtin_models({});
    // Without this check an empty list would skip the loop and the test would pass without testing
    // a source.
    ASSERT_FALSE(pinned_hub_sources().empty());
    for (const auto& source : pinned_hub_sources()) {
        SCOPED_TRACE(std::string(source.model_id));
        EXPECT_TRUE(is_hex(source.revision, 40)) << source.revision;
        // Exactly one slash means the id has the form maker/name, as the hub's paths need it.
        EXPECT_EQ(std::ranges::count(source.repo_id, '/'), 1) << source.repo_id;
        const auto row = std::ranges::find(rows, source.model_id, &ModelInfo::id);
        // The search returns end() for a source that has no catalogue row, so the test must stop
        // here before row is dereferenced.
        ASSERT_NE(row, rows.end());
        EXPECT_TRUE(row->is_directory);
        EXPECT_EQ(row->url, pinned_hub_page_url(source));
        // The page address has to contain the commit itself, so that it keeps pointing to the
        // pinned files when the repository moves on.
        EXPECT_NE(row->url->find(source.revision), std::string::npos);
        ASSERT_FALSE(source.files.empty());
        std::set<std::string_view> names;
        for (const auto& file : source.files) {
            EXPECT_TRUE(is_hex(file.sha256, 64)) << file.path;
            EXPECT_GT(file.size, 0u) << file.path;
            // insert reports false in second when the name is already in the set. Two files with
            // one saved name would end up in the same place in the model's folder.
            EXPECT_TRUE(names.insert(file.saved_as).second) << "two files saved as one";
            // Saved names are flat, even where the hub path has folders, and must not begin with a
            // dot.
            EXPECT_EQ(file.saved_as.find('/'), std::string_view::npos) << file.saved_as;
            EXPECT_FALSE(file.saved_as.starts_with('.')) << file.saved_as;
        }
    }
}

TEST(PinnedHubSources, MoonshineBaseIsSavedAsItsEngineOpensIt) {
    const auto* source = pinned_hub_source("moonshine-base");
    ASSERT_NE(source, nullptr);
    std::set<std::string_view> names;
    for (const auto& file : source->files) {
        names.insert(file.saved_as);
    }
    EXPECT_EQ(names, (std::set<std::string_view>{"encoder_model.onnx", "decoder_model_merged.onnx",
                                                 "tokenizer.json"}));
    // Parakeet V3 has a pinned commit too, but it is listed among the checkpoint sources tested
    // below, so this lookup has to return null for it.
    EXPECT_EQ(pinned_hub_source("parakeet-tdt-0.6b-v3"), nullptr);
}

// The Whisper rows the hub serves come from OpenAI's repositories at a commit, their three files
// pinned, and Parakeet V3 from NVIDIA's, its four; a Whisper row the hub does not serve keeps
// whisper.cpp's file.
TEST(HubCheckpointSources, PinEveryServedRowAndLeaveTheOthersTheirSource) {
    test::TempHome home;
    const auto rows = builtin_models({});
    std::set<std::string_view> served;
    for (const auto& source : hub_checkpoint_sources()) {
        const auto& pinned = source.checkpoint;
        SCOPED_TRACE(std::string(pinned.model_id));
        served.insert(pinned.model_id);
        EXPECT_TRUE(is_hex(pinned.revision, 40)) << pinned.revision;
        // The engine decides nearly everything expected of a source: the maker of the repository,
        // the set of files, whether the row is a folder, and the weight type.
        const bool parakeet = source.engine == EngineType::Parakeet;
        EXPECT_TRUE(pinned.repo_id.starts_with(parakeet ? "nvidia/parakeet-" : "openai/whisper-"))
            << pinned.repo_id;
        std::set<std::string_view> names;
        for (const auto& file : pinned.files) {
            EXPECT_TRUE(is_hex(file.sha256, 64)) << file.path;
            EXPECT_GT(file.size, 0u) << file.path;
            // Checkpoint files keep their hub names, unlike the sources above, where a file may be
            // saved under another name.
            EXPECT_EQ(file.path, file.saved_as);
            names.insert(file.path);
        }
        const std::set<std::string_view> expected =
            parakeet ? std::set<std::string_view>{"config.json", "processor_config.json",
                                                  "tokenizer.json", "model.safetensors"}
                     : std::set<std::string_view>{"config.json", "vocab.json", "model.safetensors"};
        EXPECT_EQ(names, expected);
        const auto row = std::ranges::find(rows, pinned.model_id, &ModelInfo::id);
        ASSERT_NE(row, rows.end());
        EXPECT_EQ(row->engine_type, source.engine);
        EXPECT_EQ(row->is_directory, parakeet) << "the Parakeet engine opens a folder";
        EXPECT_EQ(row->url, pinned_hub_page_url(pinned));
        // The order of the conditions matters: the one row pinned to q4_1 is picked out by its id
        // first, then Parakeet gets q8_0, and the remaining Whisper rows get f16. The row "tiny",
        // for example, falls through to f16.
        EXPECT_EQ(source.weight_type, pinned.model_id == "whisper-medium-q4_1" ? "q4_1"
                                      : parakeet                               ? "q8_0"
                                                                               : "f16");
    }
    // The full set is compared, so adding or dropping one of these 11 rows fails here even if the
    // source itself is well formed.
    EXPECT_EQ(served, (std::set<std::string_view>{
                          "tiny", "tiny.en", "base", "base.en", "small", "small.en", "medium",
                          "medium.en", "whisper-medium-q4_1", "turbo", "parakeet-tdt-0.6b-v3"}));
    // The row "large" is not in the served set, so its address must still be the default Whisper
    // base URL followed by the ready-made file name.
    const auto large = std::ranges::find(rows, "large", &ModelInfo::id);
    ASSERT_NE(large, rows.end());
    EXPECT_EQ(large->url, std::string(kDefaultWhisperBaseUrl) + "/ggml-large-v3-q5_0.bin");
}

}  // namespace
}  // namespace wim_dax::models
