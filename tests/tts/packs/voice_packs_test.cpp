#include "tts/packs/voice_packs.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pack_fixture.h"
#include "package_index.h"
#include "settings/settings_copy.h"
#include "support/temp_home.h"
#include "tts/packs/sherpa_runtime.h"
#include "tts/speech_store.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

// The numbers count table rows from one: kPack2 is sherpa_packs()[1] and kPack8 is
// sherpa_packs()[7].
constexpr std::string_view kPack2 = "tts-sherpa-en-us-amy-medium";
constexpr std::string_view kPack3 = "tts-sherpa-en-gb-alan-medium";
constexpr std::string_view kPack8 = "tts-sherpa-pt-br-faber-medium";
constexpr std::string_view kNoPack =
    "No Sherpa-ONNX TTS pack is installed yet. Download a pack in Speech Output settings first.";

class VoicePacks : public ::testing::Test {
protected:
    // home is declared further down but is initialised before this body runs, so it can be used
    // here.
    VoicePacks() { test::keep_pip_offline(home); }
    void install_runtime() { test::install_sherpa_stand_in(*sherpa_runtime_dir()); }
    fs::path pack_folder(std::string_view id) const { return *tts_packs_dir(id); }
    // Installs the pack but not the runtime, so a test can have either one without the other. The
    // folder is returned for tests that go on to work with its files.
    fs::path install(std::string_view id) {
        test::install_placeholder_pack(pack_folder(id));
        return pack_folder(id);
    }
    // The tests vary the id alone; the fixed label plays no part in which pack is expected.
    static VoiceInfo voice(std::string id) {
        return {.id = std::move(id), .label = "v", .engine = TtsEngineKind::SherpaOnnx};
    }
    // Leaving out the voice means that none was picked, so the locale has to decide.
    static std::expected<PreparedSherpaPack, std::string> prepare(
        std::optional<std::string> locale, std::optional<VoiceInfo> chosen = std::nullopt) {
        return prepare_sherpa_pack(nullptr, locale, chosen);
    }

    test::TempHome home;
};

TEST_F(VoicePacks, TheTableHoldsTheArchivePacksAndThenTheHubVoice) {
    const auto& packs = sherpa_packs();
    // An ASSERT, because the fixed indices up to 9 below are valid only for a table of this size.
    ASSERT_EQ(packs.size(), 10u);
    EXPECT_EQ(packs[0].id, "tts-sherpa-en-us-lessac-medium");
    EXPECT_EQ(packs[7].id, kPack8);
    EXPECT_EQ(packs[1].source_url(),
              "https://github.com/k2-fsa/sherpa-onnx/releases/download/tts-models/"
              "vits-piper-en_US-amy-medium.tar.bz2");
    EXPECT_EQ(packs[8].lexicon_file, "lexicon.txt");
    // The Melo pack brings a lexicon and no data folder, which is why its command line differs
    // from that of the Piper packs.
    EXPECT_FALSE(packs[8].data_dir);
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(packs[i].hub, nullptr) << packs[i].id;
    }
    // The hub's voice is pinned to a commit, each file by its digest.
    const auto& hub = packs[9];
    EXPECT_EQ(hub.id, "tts-sherpa-en-us-ljspeech-medium");
    ASSERT_NE(hub.hub, nullptr);
    EXPECT_EQ(hub.source_url(),
              "https://huggingface.co/rhasspy/piper-voices/tree/"
              "787e2bde51f316fdd6727dbe37b765f37c766413");
    ASSERT_EQ(hub.hub->files.size(), 2u);
    // The files must be saved under the names the pack row uses, since the renderer builds the
    // model path from model_file.
    EXPECT_EQ(hub.hub->files[0].saved_as, hub.model_file);
    EXPECT_EQ(hub.hub->files[1].saved_as, std::string(hub.model_file) + ".json");
    EXPECT_EQ(hub.data_dir, "espeak-ng-data");
}

TEST_F(VoicePacks, WithoutAVoiceTheLocaleChoosesAmongInstalledPacks) {
    install_runtime();
    install(kPack3);
    install(kPack8);
    // A locale has to match in full, though not in case: "pt-br" finds the pt-BR pack, but "pt"
    // alone does not and falls back to the alan pack. The same fallback serves a request without a
    // locale, and "en-US", for which no pack is installed here.
    const struct {
        std::optional<std::string> locale;
        std::string_view pack;
    } cases[] = {{"pt-br", kPack8}, {"en-US", kPack3}, {"en-GB", kPack3},
                 {"EN-gb", kPack3}, {"pt", kPack3},    {std::nullopt, kPack3}};
    for (const auto& c : cases) {
        const auto prepared = prepare(c.locale);
        ASSERT_TRUE(prepared) << prepared.error();
        EXPECT_EQ(prepared->manifest.id, c.pack) << c.locale.value_or("none");
        EXPECT_EQ(prepared->pack_dir, pack_folder(c.pack));
        EXPECT_EQ(prepared->runtime_dir, *sherpa_runtime_dir());
    }
}

TEST_F(VoicePacks, AVoiceNamesItsPackWhetherInstalledOrNot) {
    install_runtime();
    install(kPack2);
    // A voice that names a pack of the table binds the request to it, by short or full id. If that
    // pack is not installed the result is an error, even though the amy pack could have spoken. A
    // voice that names no pack, such as "nobody", is passed over and the installed pack is used.
    const struct {
        std::string voice;
        std::optional<std::string> locale;
        std::string_view result;  // a pack id, or the error
    } cases[] = {
        {"lessac-medium", "en-US",
         "Installed pack 'tts-sherpa-en-us-lessac-medium' is missing on disk"},
        {"tts-sherpa-en-us-lessac-medium", std::nullopt,
         "Installed pack 'tts-sherpa-en-us-lessac-medium' is missing on disk"},
        {"amy-medium", std::nullopt, kPack2},
        {"nobody", "de-DE", kPack2},
        {"Amy-Medium", std::nullopt, kPack2},
    };
    for (const auto& c : cases) {
        const auto prepared = prepare(c.locale, voice(c.voice));
        // The same column holds a pack id or an error, so a row that succeeds when it should fail
        // shows up as a mismatch too.
        EXPECT_EQ(prepared ? prepared->manifest.id : prepared.error(), c.result) << c.voice;
    }
}

TEST_F(VoicePacks, NoRuntimeIsFetchedWhileNoPackIsInstalled) {
    // The index has no wheel to offer, so an attempt to fetch the runtime shows itself by its
    // error.
    test::FakePackageIndex index(home);
    const auto without_pack = prepare("en-US");
    ASSERT_FALSE(without_pack);
    EXPECT_EQ(without_pack.error(), kNoPack);
    // The pack check comes first, so the runtime folder is not created for a user who has no voice
    // to speak with.
    EXPECT_FALSE(fs::exists(*sherpa_runtime_dir()));
    install(kPack2);
    const auto without_runtime = prepare("en-US");
    ASSERT_FALSE(without_runtime);
    // Nothing but the installed pack has changed, and now the runtime step is reached and fails.
    EXPECT_TRUE(without_runtime.error().starts_with("pip could not download sherpa-onnx-bin"))
        << without_runtime.error();
}

TEST_F(VoicePacks, APackInsideOneTopFolderIsUsedThroughIt) {
    install_runtime();
    // Models an archive that was unpacked together with its own top folder, so the model files lie
    // one level deeper than the pack folder.
    const auto inner = pack_folder(kPack2) / "vits-piper-en_US-amy-medium";
    test::install_placeholder_pack(inner);
    // A second folder beside the real one; it must not keep the single pack folder from being
    // recognised.
    fs::create_directories(pack_folder(kPack2) / ".cache");
    const auto prepared = prepare(std::nullopt);
    ASSERT_TRUE(prepared) << prepared.error();
    EXPECT_EQ(prepared->pack_dir, inner);
    EXPECT_TRUE(fs::exists(inner / "wim_dax_tts_manifest.json"));
    // The manifest goes next to the model files, and no second copy is written in the outer
    // folder.
    EXPECT_FALSE(fs::exists(pack_folder(kPack2) / "wim_dax_tts_manifest.json"));
}

TEST_F(VoicePacks, TheManifestIsWrittenOnceAndAPackWithABrokenOneStillSpeaks) {
    install_runtime();
    const auto folder = install(kPack2);
    const auto manifest = folder / "wim_dax_tts_manifest.json";
    ASSERT_TRUE(prepare(std::nullopt));
    // ordered_json keeps the keys as they stand in the file. The plain json type sorts them, which
    // would make the order check below meaningless.
    const auto written = nlohmann::ordered_json::parse(test::read_file(manifest));
    std::vector<std::string> keys;
    for (const auto& item : written.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "label", "locale", "source_url", "source_name",
                                              "model_family", "model_file", "tokens_file",
                                              "data_dir", "lexicon_file", "rule_fsts"}));
    EXPECT_EQ(written["model_family"], "vits");
    EXPECT_EQ(written["data_dir"], "espeak-ng-data");
    // A field the pack does not have is written as null and not left out, so the set of keys stays
    // the same.
    EXPECT_TRUE(written["lexicon_file"].is_null());

    // A model name that no table row has shows that the values are read from the file and that the
    // file is not overwritten.
    auto edited = written;
    edited["model_file"] = "custom.onnx";
    test::write_file(manifest, edited.dump(2));
    EXPECT_EQ(prepare(std::nullopt)->manifest.model_file, "custom.onnx")
        << "an existing file stays";

    // JSON that breaks off midway cannot be parsed. The pack then works from its table row, and
    // the broken file is left exactly as it was.
    test::write_file(manifest, "{\"id\": ");
    const auto corrupt = prepare(std::nullopt);
    ASSERT_TRUE(corrupt) << corrupt.error();
    EXPECT_EQ(corrupt->manifest, sherpa_manifest_from_definition(sherpa_packs()[1]));
    EXPECT_EQ(test::read_file(manifest), "{\"id\": ");

    // Once the file is gone, the next call writes it again with the same content as the first
    // time.
    fs::remove(manifest);
    ASSERT_TRUE(prepare(std::nullopt));
    EXPECT_EQ(nlohmann::ordered_json::parse(test::read_file(manifest)), written);
}

TEST_F(VoicePacks, VoicesAreThoseOfInstalledPacksInTableOrder) {
    EXPECT_TRUE(sherpa_pack_voices().empty());
    // Installed in the reverse of the table order, so a list in order of installation or by folder
    // name alone would not account for the rule being tested.
    install(kPack8);
    install(kPack2);
    // The parent folder has to exist before a plain file can take the place of the pack folder.
    // That file does not count as an installed pack.
    fs::create_directories(pack_folder(kPack3).parent_path());
    test::write_file(pack_folder(kPack3), "a file, not a pack folder");
    EXPECT_EQ(sherpa_pack_voices(), (std::vector<VoiceInfo>{{.id = std::string(kPack2),
                                                             .label = "English (US) - Amy",
                                                             .locale = "en-US",
                                                             .engine = TtsEngineKind::SherpaOnnx,
                                                             .installed = true,
                                                             .available = true},
                                                            {.id = std::string(kPack8),
                                                             .label = "Portuguese (Brazil) - Faber",
                                                             .locale = "pt-BR",
                                                             .engine = TtsEngineKind::SherpaOnnx,
                                                             .installed = true,
                                                             .available = true}}));
}

TEST_F(VoicePacks, TheOfferedPacksAreTheTableAndThenQwen3) {
    // Replaces the GitHub address, so the source_url of an archive pack below begins with this
    // base. The Qwen3 entry, which is hosted elsewhere, keeps its own.
    home.set_env("WIM_DAX_GITHUB_URL", "http://127.0.0.1:9/gh");
    fs::create_directories(pack_folder("tts-sherpa-fr-fr-siwis-medium"));  // empty is enough
    const auto packs = get_available_tts_packs(*settings::SettingsCopy());
    // The extra entry is Qwen3, which is not part of the Sherpa table and is expected last.
    ASSERT_EQ(packs.size(), sherpa_packs().size() + 1);
    for (std::size_t i = 0; i < sherpa_packs().size(); ++i) {
        EXPECT_EQ(packs[i].id, sherpa_packs()[i].id);
        EXPECT_EQ(packs[i].installed, packs[i].id == "tts-sherpa-fr-fr-siwis-medium") << i;
    }
    // The archive name is formed from the pack id and ends in ".tar.gz", although the upstream
    // file behind source_url is a ".tar.bz2" with another name.
    EXPECT_EQ(packs[0], (TtsPackInfo{.id = "tts-sherpa-en-us-lessac-medium",
                                     .label = "English (US) - Lessac",
                                     .locale = "en-US",
                                     .voice_id = "lessac-medium",
                                     .archive_name = "tts-sherpa-en-us-lessac-medium.tar.gz",
                                     .source_url = "http://127.0.0.1:9/gh/k2-fsa/sherpa-onnx/"
                                                   "releases/download/tts-models/"
                                                   "vits-piper-en_US-lessac-medium.tar.bz2",
                                     .installed = false}));
    EXPECT_EQ(packs.back(),
              (TtsPackInfo{.id = "qwen3-0.6b-base",
                           .label = "Qwen3 0.6B Base",
                           .locale = "mul",
                           .voice_id = "qwen3-0.6b-base",
                           .archive_name = "qwen3-0.6b-base.tar.gz",
                           .source_url = "https://huggingface.co/Qwen/Qwen3-TTS-12Hz-0.6B-Base",
                           .installed = false}));
    // The empty folder is enough for the voice to be listed as installed and available; its
    // contents are not examined here.
    EXPECT_EQ(sherpa_pack_voices(), (std::vector<VoiceInfo>{{.id = "tts-sherpa-fr-fr-siwis-medium",
                                                             .label = "French - Siwis",
                                                             .locale = "fr-FR",
                                                             .engine = TtsEngineKind::SherpaOnnx,
                                                             .installed = true,
                                                             .available = true}}));
}

TEST_F(VoicePacks, ManifestsAreWrittenByteForByte) {
    // Row 0 has a data folder and no lexicon, row 8 the reverse. Between them they fix how null,
    // an empty list and a filled list are laid out, with two spaces of indent and no newline at
    // the end.
    const struct {
        std::size_t row;
        std::string text;
    } cases[] = {
        {0, R"({
  "id": "tts-sherpa-en-us-lessac-medium",
  "label": "English (US) - Lessac",
  "locale": "en-US",
  "source_url": "https://github.com/k2-fsa/sherpa-onnx/releases/download/tts-models/vits-piper-en_US-lessac-medium.tar.bz2",
  "source_name": "k2-fsa sherpa-onnx tts-models",
  "model_family": "vits",
  "model_file": "en_US-lessac-medium.onnx",
  "tokens_file": "tokens.txt",
  "data_dir": "espeak-ng-data",
  "lexicon_file": null,
  "rule_fsts": []
})"},
        {8, R"({
  "id": "tts-sherpa-zh-cn-melo",
  "label": "Chinese + English - Melo",
  "locale": "zh-CN",
  "source_url": "https://github.com/k2-fsa/sherpa-onnx/releases/download/tts-models/vits-melo-tts-zh_en.tar.bz2",
  "source_name": "k2-fsa sherpa-onnx tts-models",
  "model_family": "vits",
  "model_file": "model.onnx",
  "tokens_file": "tokens.txt",
  "data_dir": null,
  "lexicon_file": "lexicon.txt",
  "rule_fsts": [
    "date.fst",
    "number.fst",
    "phone.fst",
    "new_heteronym.fst"
  ]
})"},
    };
    for (const auto& c : cases) {
        const auto folder = home.root() / ("pack" + std::to_string(c.row));
        fs::create_directories(folder);
        ASSERT_TRUE(write_tts_pack_manifest(sherpa_packs()[c.row], folder));
        EXPECT_EQ(test::read_file(folder / "wim_dax_tts_manifest.json"), c.text);
    }
    // A manifest that is already there is kept as it is, and the call still reports success.
    const auto kept = home.root() / "kept";
    fs::create_directories(kept);
    test::write_file(kept / "wim_dax_tts_manifest.json", "");
    ASSERT_TRUE(write_tts_pack_manifest(sherpa_packs()[0], kept));
    EXPECT_EQ(test::read_file(kept / "wim_dax_tts_manifest.json"), "");
    // The writer does not create the pack folder, so a missing one comes back as an error.
    EXPECT_TRUE(write_tts_pack_manifest(sherpa_packs()[0], home.root() / "absent")
                    .error()
                    .starts_with("Failed to write TTS pack manifest: "));
}

TEST_F(VoicePacks, AManifestIsReadOnlyForTheVitsFamily) {
    install_runtime();
    const auto folder = install(kPack2);
    const auto manifest = folder / "wim_dax_tts_manifest.json";
    // The manifest built from the table, used below as the yardstick for a file that was ignored.
    const auto row = sherpa_manifest_from_definition(sherpa_packs()[1]);
    // The family has to be exactly "vits". For another family, or the same word in capitals, the
    // file is passed over and the table row is used.
    const struct {
        std::string family;
        bool read;
    } cases[] = {{"vits", true}, {"matcha", false}, {"VITS", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        // The file differs from the row in its model name and lacks two keys, so the result tells
        // clearly whether it came from the file or from the table.
        nlohmann::ordered_json written = {
            {"id", row.id},
            {"label", row.label},
            {"locale", row.locale},
            {"source_url", row.source_url},
            {"source_name", "mine"},
            {"model_family", c.family},
            {"model_file", "own.onnx"},
            {"tokens_file", "tokens.txt"},
            {"rule_fsts", nlohmann::json::array()}};  // no data_dir, no lexicon_file
        test::write_file(manifest, written.dump(2));
        const auto prepared = prepare(std::nullopt);
        ASSERT_TRUE(prepared) << prepared.error();
        if (c.read) {
            EXPECT_EQ(prepared->manifest.model_file, "own.onnx");
            // A key that is absent reads as no value. It is not filled in from the table, whose
            // row for this pack does have a data folder.
            EXPECT_EQ(prepared->manifest.data_dir, std::nullopt);
            EXPECT_EQ(prepared->manifest.lexicon_file, std::nullopt);
        } else {
            EXPECT_EQ(prepared->manifest, row);
        }
    }
}

}  // namespace
}  // namespace wim_dax::tts
