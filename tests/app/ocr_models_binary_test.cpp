// The running app copies text-recognition models staged outside it into its OCR models folder
// when it starts, and says which staged folders it could not take.
#include <csignal>
#include <fstream>

#include <gtest/gtest.h>

#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/temp_home.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Creates the parent folders first, since std::ofstream makes none. The temporary stream closes at
// the end of its statement, so the body is written out before the app starts.
void write_file(const fs::path& path, const std::string& body) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << body;
}

// One folder the app takes and one it refuses: PP-OCRv5 has both its model files, got-ocr2 only a
// config.json without the `model.safetensors` the app asks for. The bodies are stubs, so the copy
// has to succeed without a usable model.
void stage_models(const fs::path& source) {
    write_file(source / "PP-OCRv5" / "mobile_det" / "inference.onnx", "det");
    write_file(source / "PP-OCRv5" / "mobile_rec" / "inference.onnx", "rec");
    write_file(source / "got-ocr2" / "config.json", "{}");
}

TEST(OcrMigration, TheRunningAppCopiesStagedModelsAtStart) {
    const struct {
        const char* name;
        bool through_variable;
    } cases[] = {{"WIMDAX_OCR_SOURCE_ROOT", true}, {"Apps/Models in the home", false}};
    for (const auto& c : cases) {
        // A new home for each case, so that models installed in the first cannot satisfy the
        // second.
        test::TempHome home;
        home.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        const fs::path source =
            c.through_variable ? home.root() / "staging" : home.home() / "Apps" / "Models";
        stage_models(source);
        if (c.through_variable) {
            home.set_env("WIMDAX_OCR_SOURCE_ROOT", source.string());
        }
        test::BackgroundProcess app({WIM_DAX_BINARY, "--headless"});
        // The checks below look once and do not poll, so they rely on the migration being over
        // when this line is printed.
        ASSERT_TRUE(app.wait_for_output(test::kAppStartedLine, 30s)) << c.name << app.output();
        const fs::path installed = home.data_dir() / "com.tavrolin.wimdax" / "models" / "ocr";
        EXPECT_TRUE(fs::is_regular_file(installed / "pp-ocrv5" / "mobile_det" / "inference.onnx"))
            << c.name << app.output();
        // A refused folder leaves nothing in the store, not even its config.json.
        EXPECT_FALSE(fs::exists(installed / "got-ocr2")) << c.name;
        const std::string output = app.output();
        EXPECT_NE(output.find("Auto-migrated OCR model 'pp-ocrv5' from staging dir into managed "
                              "store"),
                  std::string::npos)
            << c.name << output;
        EXPECT_NE(output.find("Auto-migration failed for OCR model 'got-ocr2': Selected folder is "
                              "missing expected file 'model.safetensors'."),
                  std::string::npos)
            << c.name << output;
        // Copied, not moved: the staged file is still in its place.
        EXPECT_TRUE(fs::exists(source / "PP-OCRv5" / "mobile_det" / "inference.onnx"));
        app.send_signal(SIGTERM);
        EXPECT_EQ(app.wait(test::kQuitWait), 0) << c.name << app.output();
    }
}

}  // namespace
}  // namespace wim_dax::app
