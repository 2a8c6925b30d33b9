// Copying the speech assets of older versions into the speech store: copied once, never over
// what the store holds, the first failure ends the run, and the sources stay.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/storage/storage_paths.h"
#include "settings/settings_copy.h"
#include "support/log_capture.h"
#include "support/temp_home.h"
#include "tts/migration/legacy_migration.h"
#include "tts/speech/tts_manager.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

// Builds legacy model folders and a store in a temporary home, runs the migration over them, then
// reads back the files and the captured log. The files carry distinct texts, which show whether a
// copy arrived and whether the store's own content survived. Two tests call prepare_tts_store, one
// goes through init_tts_store, where a failure becomes a logged warning, and one calls
// migrate_legacy_entry directly. read_text gives an empty string for a file that cannot be opened,
// so a match with non-empty text also proves that the file exists.
std::string read_text(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Replaces an existing file. The temporary stream closes at the end of its statement, so the text
// is written out before the next step looks at the folder.
void write(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// A home with a legacy folder and the store it migrates into.
struct LegacyHome {
    // Declared first so that the temporary home is in place when store below asks
    // core::tts_models_dir() for its path.
    test::TempHome home;
    fs::path legacy = home.home() / "Apps" / "Models";
    fs::path store = *core::tts_models_dir() / "store";

    std::size_t warnings(const test::LogCapture& logs) const {
        return logs.count(log::Level::Warn, "Failed to migrate legacy TTS assets");
    }
};

TEST(LegacyMigration, NoLegacyFolderMakesTheStoreOnly) {
    LegacyHome fixture;
    test::LogCapture logs;

    EXPECT_TRUE(prepare_tts_store(*settings::SettingsCopy()));

    EXPECT_TRUE(fs::is_directory(fixture.store));
    EXPECT_TRUE(fs::is_empty(fixture.store));
    EXPECT_EQ(fixture.warnings(logs), 0u);
}

TEST(LegacyMigration, CopiesEachKindOnceAndLeavesSources) {
    LegacyHome fixture;
    // What lies inside the legacy TTS folder lands directly in the store, so TTS/voices.bin
    // becomes voices.bin. The MLX folder keeps its level, as do the coqui-tts and Kokoro-82M-bf16
    // folders beside it.
    write(fixture.legacy / "TTS" / "voices.bin", "voices");
    write(fixture.legacy / "TTS" / "piper" / "model.onnx", "piper");
    write(fixture.legacy / "MLX" / "Kokoro-82M-bf16" / "config.json", "mlx kokoro");
    write(fixture.legacy / "coqui-tts" / "model.pth", "xtts");
    write(fixture.legacy / "Kokoro-82M-bf16" / "weights.npz", "top-level mlx");
    // The store already has a kokoro folder. The check is made on the whole folder, so legacy.txt
    // is left out even though no file of that name exists in the store.
    write(fixture.store / "kokoro" / "own.txt", "the store's own");
    write(fixture.legacy / "kokoro" / "legacy.txt", "legacy kokoro");
    test::LogCapture logs;

    EXPECT_TRUE(prepare_tts_store(*settings::SettingsCopy()));

    EXPECT_EQ(read_text(fixture.store / "voices.bin"), "voices");
    EXPECT_EQ(read_text(fixture.store / "piper" / "model.onnx"), "piper");
    EXPECT_EQ(read_text(fixture.store / "MLX" / "Kokoro-82M-bf16" / "config.json"), "mlx kokoro");
    EXPECT_EQ(read_text(fixture.store / "coqui-tts" / "model.pth"), "xtts");
    EXPECT_EQ(read_text(fixture.store / "Kokoro-82M-bf16" / "weights.npz"), "top-level mlx");
    EXPECT_EQ(read_text(fixture.store / "kokoro" / "own.txt"), "the store's own");
    EXPECT_FALSE(fs::exists(fixture.store / "kokoro" / "legacy.txt")) << "never merged";
    EXPECT_EQ(read_text(fixture.legacy / "TTS" / "voices.bin"), "voices") << "sources stay";
    EXPECT_TRUE(fs::exists(fixture.legacy / "kokoro" / "legacy.txt"));
    // The two are voices.bin and piper, and the runtime-backed one is coqui-tts. The skipped
    // kokoro folder leaves no such message, and the MLX copies are worded differently.
    EXPECT_EQ(logs.count(log::Level::Info, "Migrated legacy TTS asset from"), 2u);
    EXPECT_EQ(logs.count(log::Level::Info, "Migrated legacy runtime-backed TTS asset from"), 1u);
    EXPECT_EQ(fixture.warnings(logs), 0u);

    // A fresh capture starts from zero, and the bare word "Migrated" matches the messages of all
    // kinds.
    test::LogCapture second;
    EXPECT_TRUE(prepare_tts_store(*settings::SettingsCopy()));
    EXPECT_EQ(second.count(log::Level::Info, "Migrated"), 0u) << "nothing new on a second run";
}

TEST(LegacyMigration, FailedMlxCopyIsOneWarningAndEndsTheRun) {
    LegacyHome fixture;
    write(fixture.legacy / "MLX" / "voice-x" / "a.bin", "x");
    write(fixture.legacy / "coqui-tts" / "model.pth", "xtts");
    write(fixture.legacy / "Kokoro-82M-bf16" / "weights.npz", "mlx");
    // With a plain file at this path the folder MLX/voice-x cannot be created, which makes the
    // copy fail at a known point.
    write(fixture.store / "MLX", "a plain file where the folder belongs");
    test::LogCapture logs;

    // The result is dropped because this test judges the failure by its log record and by what is
    // on disk.
    std::ignore = init_tts_store(nullptr, *settings::SettingsCopy());

    const auto from = fixture.legacy / "MLX" / "voice-x";
    const auto to = fixture.store / "MLX" / "voice-x";
    const std::string expected =
        "Failed to migrate legacy TTS assets: Failed to migrate legacy "
        "MLX TTS asset from '" +
        from.string() + "' to '" + to.string() + "': ";
    ASSERT_EQ(fixture.warnings(logs), 1u);
    bool found = false;
    for (const auto& record : logs.records()) {
        // Only the beginning is compared, since the text after the last colon describes the file
        // system error.
        found = found || record.message.starts_with(expected);
    }
    EXPECT_TRUE(found) << expected;
    // Both sources exist and could be copied, so their absence shows that the run stopped at the
    // MLX failure and did not go on to the next kind.
    EXPECT_FALSE(fs::exists(fixture.store / "coqui-tts")) << "runtime folders untried";
    EXPECT_FALSE(fs::exists(fixture.store / "Kokoro-82M-bf16")) << "MLX model folders untried";
    EXPECT_TRUE(fs::exists(from / "a.bin"));
}

TEST(LegacyMigration, EntryIsSkippedWhenMissingOrPresent) {
    test::TempHome home;
    const auto root = home.root();
    write(root / "src" / "file.txt", "new");
    write(root / "dst" / "file.txt", "old");

    // A missing source is a success and creates nothing, so callers need not check whether a
    // legacy entry exists.
    EXPECT_TRUE(migrate_legacy_entry(root / "absent", root / "dst" / "absent", "legacy TTS asset"));
    EXPECT_FALSE(fs::exists(root / "dst" / "absent"));
    // An existing destination is also a success, and its content wins over the legacy file.
    EXPECT_TRUE(migrate_legacy_entry(root / "src" / "file.txt", root / "dst" / "file.txt",
                                     "legacy TTS asset"));
    EXPECT_EQ(read_text(root / "dst" / "file.txt"), "old");
}

}  // namespace
}  // namespace wim_dax::tts
