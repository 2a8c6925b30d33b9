// The start-up copy of staged models into the OCR models folder.
#include <gtest/gtest.h>

#include "ocr_models_fixture.h"
#include "screen_context/ocr_models/ocr_model_migration.h"
#include "support/log_capture.h"

namespace wim_dax::screen_context::ocr_models {
namespace {

namespace fs = std::filesystem;
using test::OcrModelsFixture;
using test::write_file;

// Every path below the folder with its size (0 for folders), to see that nothing changed.
std::vector<std::string> tree_of(const fs::path& folder) {
    std::vector<std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // A file staged with the body "det" becomes "PP-OCRv5/mobile_det/inference.onnx:3" and its
        // folder "PP-OCRv5/mobile_det:0". A change that keeps the size would not show.
        tree.push_back(fs::relative(entry.path(), folder).string() + ":" +
                       std::to_string(entry.is_regular_file() ? entry.file_size() : 0));
    }
    // Directory iteration has no fixed order, so two listings can be compared only once sorted.
    std::ranges::sort(tree);
    return tree;
}

class OcrMigration : public OcrModelsFixture {
protected:
    fs::path staged() const { return home.root() / "staged"; }
    // The folder PP-OCRv5 differs in case from its id pp-ocrv5, and got-ocr2 lacks
    // model.safetensors, so a single run covers a renamed import, a plain one and a failing one.
    void stage_models(const fs::path& source) {
        write_file(source / "PP-OCRv5" / "mobile_det" / "inference.onnx", "det");
        write_file(source / "PP-OCRv5" / "mobile_rec" / "inference.onnx", "rec");
        write_file(source / "pp-ocrv6" / "det" / "a.onnx", "det6");
        write_file(source / "got-ocr2" / "config.json", "{}");
    }
};

TEST_F(OcrMigration, StagedFoldersAreImportedUnderTheirIdsAndAFailureSkipsOnlyItsEntry) {
    stage_models(staged());
    home.set_env("WIMDAX_OCR_SOURCE_ROOT", staged().string());
    // Taken before the run and compared at the end: the staged models are copied, not moved.
    const auto before = tree_of(staged());
    wim_dax::test::LogCapture logs;
    migrate_ocr_models(host);
    EXPECT_TRUE(fs::exists(ocr_dir() / "pp-ocrv5" / "mobile_det" / "inference.onnx"));
    EXPECT_TRUE(fs::exists(ocr_dir() / "pp-ocrv6" / "det" / "a.onnx"));
    // The failed entry leaves not even an empty folder behind.
    EXPECT_FALSE(fs::exists(ocr_dir() / "got-ocr2"));
    EXPECT_EQ(logs.count(log::Level::Warn,
                         "Auto-migration failed for OCR model 'got-ocr2': Selected folder is "
                         "missing expected file 'model.safetensors'."),
              1u);
    EXPECT_EQ(logs.count(log::Level::Info,
                         "Auto-migrated OCR model 'pp-ocrv5' from staging dir into managed store"),
              1u);
    EXPECT_EQ(tree_of(staged()), before);
}

TEST_F(OcrMigration, ABlankSourceVariableFallsBackToAppsModelsInTheHome) {
    stage_models(home.home() / "Apps" / "Models");
    // Spaces and a tab alone count as no value; taken literally they would name a folder that does
    // not exist.
    home.set_env("WIMDAX_OCR_SOURCE_ROOT", "  \t ");
    migrate_ocr_models(host);
    EXPECT_TRUE(fs::exists(ocr_dir() / "pp-ocrv5" / "mobile_rec" / "inference.onnx"));
}

TEST_F(OcrMigration, OnlyEmptyOrMissingInstallFoldersAreFilled) {
    stage_models(staged());
    home.set_env("WIMDAX_OCR_SOURCE_ROOT", staged().string());
    // An empty folder does not count as an install and is filled. The next one holds a file of the
    // user's, so it is left whole and the staged `det` is not merged into it.
    fs::create_directories(ocr_dir() / "pp-ocrv5");
    write_file(ocr_dir() / "pp-ocrv6" / "mine.onnx");
    migrate_ocr_models(host);
    EXPECT_TRUE(fs::exists(ocr_dir() / "pp-ocrv5" / "mobile_det" / "inference.onnx"));
    EXPECT_TRUE(fs::exists(ocr_dir() / "pp-ocrv6" / "mine.onnx"));
    EXPECT_FALSE(fs::exists(ocr_dir() / "pp-ocrv6" / "det"));
}

TEST_F(OcrMigration, AMissingSourceFolderEndsQuietly) {
    home.set_env("WIMDAX_OCR_SOURCE_ROOT", (home.root() / "nowhere").string());
    wim_dax::test::LogCapture logs;
    migrate_ocr_models(host);
    EXPECT_TRUE(logs.records().empty());
    // With nothing to copy, the models folder itself is not created either.
    EXPECT_FALSE(fs::exists(ocr_dir()));
}

}  // namespace
}  // namespace wim_dax::screen_context::ocr_models
