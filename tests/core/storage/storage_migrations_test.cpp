#include "core/storage/storage_migrations.h"

#include <gtest/gtest.h>

#include "core/storage/storage_paths.h"
#include "support/file_bytes.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::core {
namespace {

using test::read_file;
using test::write_file;

class StorageMigrations : public ::testing::Test {
protected:
    std::filesystem::path data() const { return app_data_dir().value(); }
    std::filesystem::path legacy() const { return home_.home() / "Apps/Models"; }

    test::TempHome home_;
};

TEST_F(StorageMigrations, FreshInstallationMigratesNothingSilently) {
    test::LogCapture logs;
    ASSERT_TRUE(prepare_model_storage_layout());
    EXPECT_TRUE(logs.records().empty());
}

TEST_F(StorageMigrations, LooseRecognitionModelsMoveIntoTheSttFolder) {
    const auto models = data() / "models";
    write_file(models / "ggml-base.bin", "base");
    write_file(models / "custom" / "model.onnx", "custom");
    write_file(models / ".DS_Store", "x");
    write_file(models / "denoise-runtime" / "bin", "x");
    write_file(models / "foo", "new");
    write_file(models / "stt" / "foo", "old");
    ASSERT_TRUE(prepare_model_storage_layout());

    EXPECT_EQ(read_file(models / "stt/ggml-base.bin"), "base");
    EXPECT_EQ(read_file(models / "stt/custom/model.onnx"), "custom");
    EXPECT_FALSE(std::filesystem::exists(models / "ggml-base.bin")) << "moved, not copied";
    for (const char* stays : {".DS_Store", "denoise-runtime", "tts", "foo"}) {
        EXPECT_TRUE(std::filesystem::exists(models / stays)) << stays;
    }
    EXPECT_EQ(read_file(models / "stt/foo"), "old") << "an existing target wins";
}

TEST_F(StorageMigrations, HomeModelsAreCopiedOnceAndNeverOverwritten) {
    const auto lfm = legacy() / "LiquidAI_LFM2.5-Audio-1.5B-GGUF";
    write_file(lfm / "LFM2.5-Audio-1.5B-Q4_0.gguf", "model");
    write_file(lfm / "vocoder-LFM2.5-Audio-1.5B-Q4_0.gguf", "vocoder");
    write_file(lfm / "runners/llama-liquid-audio-macos-arm64.zip", "zip");
    write_file(legacy() / "microsoft_VibeVoice-Realtime-0.5B/config.json", "{}");
    write_file(legacy() / "LiquidAI_LFM2-1.2B-Tool-GGUF/LFM2-1.2B-Tool-Q4_K_M.gguf", "tool");
    write_file(legacy() / "qwen3-cache/blobs/a", "a");
    const auto store = data() / "models/tts/store";
    write_file(store / "vibevoice/config.json", "mine");

    test::LogCapture logs;
    ASSERT_TRUE(prepare_model_storage_layout());
    EXPECT_EQ(read_file(store / "lfm-audio-gguf/LFM2.5-Audio-1.5B-Q4_0.gguf"), "model");
    EXPECT_EQ(read_file(store / "lfm-audio-gguf/vocoder-LFM2.5-Audio-1.5B-Q4_0.gguf"), "vocoder");
    EXPECT_FALSE(
        std::filesystem::exists(store / "lfm-audio-gguf/mmproj-LFM2.5-Audio-1.5B-Q4_0.gguf"));
    EXPECT_EQ(read_file(store / "lfm-audio-gguf/llama-liquid-audio-macos-arm64.zip"), "zip");
    EXPECT_EQ(read_file(store / "vibevoice/config.json"), "mine");
    EXPECT_EQ(read_file(data() / "models/llm/lfm2-tool/LFM2-1.2B-Tool-Q4_K_M.gguf"), "tool");
    EXPECT_EQ(read_file(data() / "models/llm/qwen3-cache/blobs/a"), "a");
    EXPECT_TRUE(std::filesystem::exists(lfm / "LFM2.5-Audio-1.5B-Q4_0.gguf")) << "sources stay";
    EXPECT_GE(logs.count(log::Level::Info, "Migrated LFM2.5-Audio GGUF from '"), 2u);

    test::LogCapture second;
    ASSERT_TRUE(prepare_model_storage_layout());
    EXPECT_TRUE(second.records().empty()) << "a second start copies nothing";
}

TEST_F(StorageMigrations, StableAudioRuntimeMovesUnderRuntime) {
    write_file(data() / "models/creative-audio/stable-audio-3-mlx/bin/run", "run");
    ASSERT_TRUE(prepare_model_storage_layout());
    EXPECT_EQ(read_file(data() / "models/creative-audio/runtime/stable-audio-3-mlx/bin/run"),
              "run");
}

TEST_F(StorageMigrations, LegacyPathCopiesFilesAndTreesButNeverOverwrites) {
    const auto root = home_.root();
    write_file(root / "src/a.txt", "a");
    write_file(root / "src/deep/b.txt", "b");
    write_file(root / "file.txt", "f");
    write_file(root / "existing.txt", "keep");

    EXPECT_TRUE(migrate_legacy_path(root / "missing", root / "t1", "thing"));
    EXPECT_FALSE(std::filesystem::exists(root / "t1"));
    ASSERT_TRUE(migrate_legacy_path(root / "src", root / "copy", "thing"));
    EXPECT_EQ(read_file(root / "copy/deep/b.txt"), "b");
    ASSERT_TRUE(migrate_legacy_path(root / "file.txt", root / "existing.txt", "thing"));
    EXPECT_EQ(read_file(root / "existing.txt"), "keep");
    ASSERT_TRUE(migrate_legacy_path(root / "file.txt", root / "new/parent/file.txt", "thing"));
    EXPECT_EQ(read_file(root / "new/parent/file.txt"), "f");
}

}  // namespace
}  // namespace wim_dax::core
