/*
 * Checks what a model manager does to disk and settings when it starts: it copies shipped and
 * older assets into the speech-to-text folder, finds custom files, clears away interrupted work
 * and picks a model if none is validly selected. Tests place files or settings first, then start a
 * manager, then read the outcome from settings, model entries, captured logs or the folder itself.
 * The order matters, because selection happens during the start. Several tests start a second
 * manager over the same harness to see how stored choices and existing files are treated the next
 * time.
 */
#include "models/model_manager.h"

#include <gtest/gtest.h>

#include "model_harness.h"
#include "models/model_catalog.h"
#include "settings/field/selected_model.h"
#include "settings/field/selected_stt_model_id.h"
#include "settings/field/selected_stt_provider_id.h"
#include "settings/settings_copy.h"
#include "support/log_capture.h"

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;
using testing::ModelHarness;
using testing::read_text;
using testing::write_text;

class ModelManagerStartup : public ::testing::Test {
protected:
    // Reads a new copy on each call. A copy taken before a start does not show what the manager
    // stored, and edits to a copy reach the service only through write_copy.
    settings::SettingsCopy settings() { return settings::read_copy(harness_.settings()); }

    ModelHarness harness_;
    test::LogCapture logs_;
};

TEST_F(ModelManagerStartup, NothingQualifiesSoNothingIsWritten) {
    settings();  // the first load stores the defaults
    const auto manager = harness_.manager();
    EXPECT_EQ(settings::field::selected_model(*settings()), "");
    // The one event comes from the first load above. A second would mean that the start had
    // written settings although it had no model to choose.
    EXPECT_EQ(harness_.settings_events.count("settings-changed"), 1u);
    EXPECT_FALSE(logs_.contains("Auto-selecting"));
    EXPECT_TRUE(fs::is_directory(harness_.stt_dir())) << "the models folder is made";
    EXPECT_EQ(manager->get_available_models().size(), builtin_models({}).size())
        << "every row of the catalogue";
}

// Being downloaded is not enough to be chosen. The folder makes the entry count as downloaded, yet
// the selection stays empty until a file arrives for a model that can run, here tiny.
TEST_F(ModelManagerStartup, ADownloadedModelThatCannotRunHereIsNotSelected) {
    settings();
    const auto mlx = harness_.stt_dir() / "MLX" / "mlx-community" / "Qwen3-ASR-1.7B-8bit";
    write_text(mlx / "config.json", "{}");
    const auto manager = harness_.manager();
    ASSERT_TRUE(manager->get_model_info("mlx-qwen3-asr")->is_downloaded);
    EXPECT_EQ(settings::field::selected_model(*settings()), "");

    write_text(harness_.stt_dir() / "ggml-tiny.bin", "tiny weights");
    harness_.manager();
    EXPECT_EQ(settings::field::selected_model(*settings()), "tiny")
        << "a model that runs is taken instead";
}

TEST_F(ModelManagerStartup, ShippedWhisperFileIsMigratedAndSelected) {
    const auto resources = harness_.home.root() / "app";
    // Shipped models are looked for in resources/models below resource_dir, hence the extra folder
    // level.
    write_text(resources / "resources" / "models" / "ggml-small.bin", "ggml small weights");
    const auto manager = harness_.manager({.resource_dir = resources});

    EXPECT_EQ(read_text(harness_.stt_dir() / "ggml-small.bin"), "ggml small weights");
    EXPECT_TRUE(logs_.contains("Migrating bundled model ggml-small.bin to user directory"));
    EXPECT_TRUE(manager->get_model_info("small")->is_downloaded);
    // The model is reported as Local because the copy in the user's folder is the one in use.
    EXPECT_EQ(manager->get_model_info("small")->storage_location, ModelStorageLocation::Local);
    const auto chosen = settings();
    EXPECT_EQ(settings::field::selected_model(*chosen), "small");
    // The selection is kept in three fields, the older selected_model and the pair of provider and
    // model id, and a start has to fill them together.
    EXPECT_EQ(settings::field::selected_stt_model_id(*chosen), "small");
    EXPECT_EQ(settings::field::selected_stt_provider_id(*chosen), "stt_whisper");
    EXPECT_TRUE(logs_.contains("Auto-selecting model: small (Whisper Small)"));
    EXPECT_TRUE(logs_.contains("Successfully auto-selected model: small"));
}

// No file is written in this test: the two system entries count as downloaded purely because the
// callback answers true.
TEST_F(ModelManagerStartup, AvailableAppleSpeechIsSelectedFirst) {
    const auto manager = harness_.manager({.apple_speech_available = [] { return true; }});
    EXPECT_EQ(settings::field::selected_model(*settings()), "apple-speech-analyzer");
    EXPECT_EQ(settings::field::selected_stt_provider_id(*settings()), "stt_apple_speech");
    EXPECT_TRUE(manager->get_model_info("apple-speech-progressive")->is_downloaded);
}

TEST_F(ModelManagerStartup, AnAutomaticBuiltInChoiceGivesWayToAModelOfTheUsers) {
    const ModelManagerOptions system{.apple_speech_available = [] { return true; }};
    harness_.manager(system);
    ASSERT_EQ(settings::field::selected_model(*settings()), "apple-speech-analyzer")
        << "nothing else is there";

    // The system model still works at this point, so the change of selection is due to the new
    // file alone.
    write_text(harness_.stt_dir() / "my-voice.bin", "custom weights");
    harness_.manager(system);
    EXPECT_EQ(settings::field::selected_model(*settings()), "my-voice");
    EXPECT_EQ(settings::field::selected_stt_provider_id(*settings()), "stt_whisper");
    EXPECT_TRUE(logs_.contains("Auto-selecting model: my-voice (My Voice)"));

    // Removing the file leaves a selection whose id is no longer known. The next start has to
    // choose again between the system model and tiny, and takes the file.
    fs::remove(harness_.stt_dir() / "my-voice.bin");
    write_text(harness_.stt_dir() / "ggml-tiny.bin", "tiny weights");
    harness_.manager(system);
    EXPECT_EQ(settings::field::selected_model(*settings()), "tiny")
        << "a fresh choice goes to the user's file too";
}

// The stored id matches neither a catalogue entry nor a file. One start both clears it and picks
// tiny, so the user is not left without a model until the next launch.
TEST_F(ModelManagerStartup, StaleSelectionIsReplacedInTheSameStart) {
    auto stored = settings();
    settings::field::selected_model(*stored) = "removed-custom";
    settings::field::selected_stt_provider_id(*stored) = "stt_whisper";
    settings::field::selected_stt_model_id(*stored) = "removed-custom";
    settings::write_copy(harness_.settings(), stored);
    write_text(harness_.stt_dir() / "ggml-tiny.bin", "tiny weights");

    const auto manager = harness_.manager();
    EXPECT_TRUE(logs_.contains(
        "Selected model 'removed-custom' not found in available models, clearing selection"));
    EXPECT_EQ(settings::field::selected_model(*settings()), "tiny");
    EXPECT_EQ(settings::field::selected_stt_model_id(*settings()), "tiny");

    auto kept = settings();
    // base has no file on disk while tiny has one. The selection stays, since what counts for
    // keeping it is a known id, not a finished download.
    settings::field::selected_model(*kept) = "base";
    settings::write_copy(harness_.settings(), kept);
    harness_.manager();
    EXPECT_EQ(settings::field::selected_model(*settings()), "base") << "a known id is left alone";
}

TEST_F(ModelManagerStartup, MlxAssetsAreCopiedFromTheSpeechStoreFirst) {
    const auto name = "Voxtral-Mini-3B-2507-bf16";
    const auto store = harness_.data_dir() / "models" / "tts" / "store" / "MLX" / "mlx-community";
    const auto legacy = harness_.home.home() / "Apps" / "Models" / "MLX" / "mlx-community";
    // The same folder exists in both sources with different text, so the content of the copy tells
    // which source was taken. The second folder exists only in the older place and has a nested
    // file, which shows that the copy goes below the top level.
    write_text(store / name / "config.json", "from store");
    write_text(legacy / name / "config.json", "from home");
    write_text(legacy / "Voxtral-Mini-4B-Realtime-2602-4bit" / "weights" / "a.bin", "home only");

    harness_.manager();
    const auto target = harness_.stt_dir() / "MLX" / "mlx-community";
    EXPECT_EQ(read_text(target / name / "config.json"), "from store");
    EXPECT_EQ(read_text(target / "Voxtral-Mini-4B-Realtime-2602-4bit" / "weights" / "a.bin"),
              "home only");
    EXPECT_TRUE(fs::exists(store / name / "config.json")) << "sources stay";

    // The check is made on the whole target folder: once it exists nothing is merged into it, so a
    // file added to the source later does not arrive.
    write_text(store / name / "extra.json", "new");
    harness_.manager();
    EXPECT_FALSE(fs::exists(target / name / "extra.json")) << "an existing target is kept as is";
}

TEST_F(ModelManagerStartup, CustomWhisperFilesAreDiscovered) {
    const auto dir = harness_.stt_dir();
    // Sizes are cut down to whole units of 1024 * 1024 bytes: 3 of them plus 5 bytes give 3, and
    // 500 * 1024 bytes give 0.
    write_text(dir / "my-model_v2.bin", std::string(3 * 1024 * 1024 + 5, 'x'));
    write_text(dir / "small-one.bin", std::string(500 * 1024, 'x'));
    write_text(dir / "model.bin.bin", "weights");
    write_text(dir / "empty.bin", "");
    write_text(dir / ".hidden.bin", "x");
    write_text(dir / "LOUD.BIN", "x");
    write_text(dir / "tiny.bin", "x");  // its id is a built-in one
    write_text(dir / "ggml-base.bin", "x");
    const auto manager = harness_.manager();

    const auto custom = manager->get_model_info("my-model_v2");
    ASSERT_TRUE(custom);
    // Hyphens and underscores become spaces, and each word gets a capital.
    EXPECT_EQ(custom->name, "My Model V2");
    EXPECT_EQ(custom->description, "Not officially supported");
    EXPECT_EQ(custom->size_mb, 3u);
    EXPECT_TRUE(custom->is_custom && custom->is_downloaded);
    EXPECT_EQ(custom->storage_location, ModelStorageLocation::Local);
    EXPECT_EQ(serialize_model_info(*custom)["url"], nullptr);
    EXPECT_EQ(manager->get_model_info("small-one")->size_mb, 0u);
    // The id loses both .bin endings, while filename keeps the real name on disk.
    EXPECT_EQ(manager->get_model_info("model")->filename, "model.bin.bin");
    EXPECT_FALSE(manager->get_model_info("empty"));
    EXPECT_TRUE(logs_.contains("Skipping custom model empty.bin — file size is 0 bytes"));
    // Three files become custom entries: my-model_v2, small-one and model. The empty, hidden and
    // upper-case ones are left out, as are tiny.bin, whose id is taken, and ggml-base.bin, which
    // belongs to a catalogue row.
    EXPECT_EQ(manager->get_available_models().size(), 42u + 3u);
    EXPECT_FALSE(manager->get_model_info("TINY")) << "ids are compared exactly";
    EXPECT_FALSE(manager->get_model_info("tiny")->is_custom);
}

TEST_F(ModelManagerStartup, RefreshReadsTheDisk) {
    const auto dir = harness_.stt_dir();
    write_text(dir / "parakeet-tdt-0.6b-v2-int8.extracting" / "half", "x");
    write_text(dir / "ggml-medium.bin.partial", std::string(10'485'760, 'p'));
    write_text(dir / "ggml-base.bin", "");
    const auto mlx = dir / "MLX" / "mlx-community" / "Qwen3-ASR-1.7B-8bit";
    write_text(mlx / "config.json", "{}");
    write_text(mlx / "model.safetensors", "w");
    const auto manager = harness_.manager();

    EXPECT_FALSE(fs::exists(dir / "parakeet-tdt-0.6b-v2-int8.extracting"));
    EXPECT_TRUE(
        logs_.contains("Cleaning up interrupted extraction for model: parakeet-tdt-0.6b-v2"));
    const auto medium = manager->get_model_info("medium");
    EXPECT_FALSE(medium->is_downloaded);
    // A partial file is reported by its size only; it does not mean that a download is running.
    EXPECT_FALSE(medium->is_downloading);
    EXPECT_EQ(medium->partial_size, 10'485'760u);
    EXPECT_TRUE(fs::exists(dir / "ggml-medium.bin.partial")) << "partial files stay";
    EXPECT_FALSE(manager->get_model_info("base")->is_downloaded) << "an empty file is no model";
    EXPECT_TRUE(manager->get_model_info("mlx-qwen3-asr")->is_downloaded);
    EXPECT_EQ(manager->get_model_info("mlx-qwen3-asr")->storage_location,
              ModelStorageLocation::Local);

    // Written after the start, so only a new look at the disk can find it. The single lookup has
    // to come before the listing, because get_available_models refreshes the entries.
    write_text(dir / "ggml-tiny.en.bin", "weights");
    EXPECT_FALSE(manager->get_model_info("tiny.en")->is_downloaded) << "lookups do not refresh";
    const auto listed = manager->get_available_models();
    const auto tiny_en = std::ranges::find(listed, "tiny.en", &ModelInfo::id);
    EXPECT_TRUE(tiny_en->is_downloaded);
    EXPECT_TRUE(std::ranges::is_sorted(listed, {}, &ModelInfo::id));
}

TEST(ModelManagerNames, CapitalizeFirstLetter) {
    EXPECT_EQ(capitalize_first_letter("model"), "Model");
    EXPECT_EQ(capitalize_first_letter("v2"), "V2");
    // The first letter takes two bytes in UTF-8, so changing the case of the first byte alone
    // would not do.
    EXPECT_EQ(capitalize_first_letter("éte"), "Éte");
    EXPECT_EQ(capitalize_first_letter("Already"), "Already");
}

}  // namespace
}  // namespace wim_dax::models
