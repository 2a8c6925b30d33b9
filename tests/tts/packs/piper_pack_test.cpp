// A raw Piper voice made into a pack: its token table, the model metadata the offline speech
// program reads, the system's espeak-ng data and the manifest; a configuration that lacks what
// they need is refused by name.
#include "tts/packs/piper_pack.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "pack_fixture.h"
#include "support/onnx_fixture.h"
#include "support/temp_home.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// As a Piper voice's `.onnx.json` has it, cut to a few symbols.
const json kConfig = json::parse(R"({
  "audio": {"sample_rate": 22050},
  "espeak": {"voice": "en-us"},
  "language": {"code": "en_US", "name_english": "English"},
  "num_speakers": 1,
  "phoneme_id_map": {"_": [0], " ": [3], "a": [14], "ə": [59, 60]}
})");

// Takes the first pack that has a hub. The result is dereferenced without a check, so the pack
// table must contain one.
const SherpaPackDefinition& hub_pack() {
    const auto& packs = sherpa_packs();
    return *std::ranges::find_if(packs, [](const auto& pack) { return pack.hub != nullptr; });
}

TEST(PiperPack, TheTokenTableHasOneLinePerSymbolWithItsFirstId) {
    const auto tokens = piper_tokens_text(kConfig);
    ASSERT_TRUE(tokens) << tokens.error();
    // The space is a symbol of its own: its line starts with it.
    EXPECT_EQ(*tokens, "  3\n_ 0\na 14\n\u0259 59\n");

    // Here "no map" is a JSON null under the key, not a missing key.
    const struct {
        const char* name;
        json map;
    } broken[] = {{"no map", nullptr},
                  {"empty", json::object()},
                  {"no id", {{"a", json::array()}}},
                  {"negative id", {{"a", json::array({-1})}}}};
    for (const auto& c : broken) {
        // A fresh copy per case leaves the symbol map as the one thing that is wrong.
        json config = kConfig;
        config["phoneme_id_map"] = c.map;
        EXPECT_FALSE(piper_tokens_text(config)) << c.name;
    }
}

TEST(PiperPack, TheMetadataComesFromTheConfiguration) {
    const auto metadata = piper_model_metadata(kConfig);
    ASSERT_TRUE(metadata) << metadata.error();
    // Numbers from the configuration become decimal strings, and language is the English name, not
    // the code en_US. The entries model_type, comment, has_espeak and add_blank have no field of
    // their own in the configuration.
    EXPECT_EQ(*metadata, (OnnxMetadata{{"model_type", "vits"},
                                       {"comment", "piper"},
                                       {"language", "English"},
                                       {"voice", "en-us"},
                                       {"has_espeak", "1"},
                                       {"n_speakers", "1"},
                                       {"sample_rate", "22050"},
                                       {"add_blank", "0"}}));
    json config = kConfig;
    config.erase("espeak");
    // One message covers all four required values, so it lists them all although just the espeak
    // voice is gone.
    EXPECT_EQ(piper_model_metadata(config).error(),
              "The voice configuration has no language, espeak voice, speaker count or sample "
              "rate.");
}

TEST(PiperPack, AssemblingMakesTheFolderThePackTheRendererReads) {
    // Assembling takes the espeak-ng data from the system, so without it there is nothing to test.
    if (!system_espeak_ng_data())
        GTEST_SKIP() << "espeak-ng's data is not installed";
    test::TempHome home;
    const auto& pack = hub_pack();
    const auto folder = home.root() / "voice";
    fs::create_directories(folder);
    // This model is described without metadata, so the voice read back further down must come from
    // assembling.
    fs::copy_file(
        test::onnx_model({{"inputs", {{{"name", "x"}, {"type", "float"}, {"shape", {1}}}}},
                          {"outputs", {{{"name", "y"}, {"type", "float"}, {"shape", {1}}}}},
                          {"nodes", {{{"op", "Neg"}, {"inputs", {"x"}}, {"outputs", {"y"}}}}}}),
        folder / pack.model_file);
    // The configuration is looked up under the model's file name with ".json" added, so both names
    // follow the pack row.
    test::write_file(folder / (std::string(pack.model_file) + ".json"), kConfig.dump());

    ASSERT_TRUE(assemble_piper_pack(pack, folder));
    EXPECT_EQ(test::read_file(folder / "tokens.txt"), *piper_tokens_text(kConfig));
    EXPECT_EQ(read_onnx_metadata(folder / pack.model_file)->at("voice"), "en-us");
    // phontab serves every language while en_dict belongs to English, which the en-us voice needs,
    // so the pair shows that more than the shared tables arrived.
    EXPECT_TRUE(fs::is_regular_file(folder / "espeak-ng-data" / "phontab"));
    EXPECT_TRUE(fs::is_regular_file(folder / "espeak-ng-data" / "en_dict"));
    const auto manifest = json::parse(test::read_file(folder / kSherpaManifestFile));
    EXPECT_EQ(manifest["source_url"], pack.source_url());
    EXPECT_EQ(manifest["source_name"], "rhasspy piper-voices");
    EXPECT_EQ(manifest["data_dir"], "espeak-ng-data");

    // The folder still holds the tokens and manifest of the first run, so the error shows that
    // assembling reads the configuration again and does not settle for earlier results. The
    // expected text contains the hub pack's model name and changes with that row.
    fs::remove(folder / (std::string(pack.model_file) + ".json"));
    EXPECT_EQ(assemble_piper_pack(pack, folder).error(),
              "The voice configuration en_US-ljspeech-medium.onnx.json cannot be read.");
}

}  // namespace
}  // namespace wim_dax::tts
