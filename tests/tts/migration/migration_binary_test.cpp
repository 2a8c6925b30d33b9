// The running application copies the legacy speech assets into its store at start-up, keeps
// what the store held, leaves the sources, and copies nothing on its second start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/temp_home.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

// Starts the built application twice in one temporary home and judges the migration from outside,
// by the files on disk and the text the program prints. The legacy folders and one store folder
// are written before the first start. The second start finds everything in place and must not
// report a copy.
void write(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

std::string read_text(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(LegacyMigration, RunningAppCopiesLegacyAssetsOnce) {
    test::TempHome home;
    // Without these variables the started program finds no desktop session, so the result does not
    // depend on the machine's display.
    home.unset_env("DISPLAY");
    home.unset_env("WAYLAND_DISPLAY");
    const auto legacy = home.home() / "Apps" / "Models";
    // The path is spelled out here instead of being asked of the application's code, so a change
    // of the store's location makes the test fail.
    const auto store = home.data_dir() / "com.tavrolin.wimdax" / "models" / "tts" / "store";
    write(legacy / "TTS" / "piper" / "voice.onnx", "piper voice");
    write(legacy / "MLX" / "Kokoro-82M-bf16" / "config.json", "mlx kokoro");
    write(legacy / "coqui-tts" / "model.pth", "xtts weights");
    write(legacy / "kokoro" / "legacy.txt", "legacy kokoro");
    write(store / "kokoro" / "own.txt", "the store's own");

    // The start line must appear and the program must also end with code 0. The files are read
    // only after that, when no copy can still be running.
    const auto first = test::run_until_ready({WIM_DAX_BINARY}, test::kAppStartedLine);
    ASSERT_TRUE(first.ready) << first.output;
    EXPECT_EQ(first.exit_code, 0) << first.output;

    EXPECT_EQ(read_text(store / "piper" / "voice.onnx"), "piper voice");
    EXPECT_EQ(read_text(store / "MLX" / "Kokoro-82M-bf16" / "config.json"), "mlx kokoro");
    EXPECT_EQ(read_text(store / "coqui-tts" / "model.pth"), "xtts weights");
    EXPECT_EQ(read_text(store / "kokoro" / "own.txt"), "the store's own");
    // The store had its own kokoro folder, so the legacy one is skipped as a whole and not merged
    // into it.
    EXPECT_FALSE(fs::exists(store / "kokoro" / "legacy.txt"));
    EXPECT_EQ(read_text(legacy / "TTS" / "piper" / "voice.onnx"), "piper voice") << "sources stay";
    EXPECT_NE(first.output.find("Migrated legacy TTS asset from"), std::string::npos)
        << first.output;

    const auto second = test::run_until_ready({WIM_DAX_BINARY}, test::kAppStartedLine);
    ASSERT_TRUE(second.ready) << second.output;
    // The shorter phrase also covers the messages of the other asset kinds, which the check after
    // the first start does not name.
    EXPECT_EQ(second.output.find("Migrated legacy"), std::string::npos) << second.output;
}

}  // namespace
}  // namespace wim_dax::tts
