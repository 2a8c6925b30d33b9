/*
 * Checks that resolve_model_file prefers the file with the quantisation in its name, falls back to
 * the plain name with a warning when that file is missing, and touches neither the disk nor the
 * log when no quantisation is asked for. The tests compare both the returned path and the captured
 * log records.
 */
#include "stt/engines/model_file.h"

#include <gtest/gtest.h>

#include "fixtures/onnx_graph.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::stt::engines {
namespace {

TEST(ModelFile, QuantisedFileIsPreferredWhenItExists) {
    test::TempHome home;
    const auto dir = home.root() / "model";
    test::write_file(dir / "model.int8.onnx", "x");
    test::write_file(dir / "model.onnx", "x");
    test::LogCapture logs;

    EXPECT_EQ(resolve_model_file(dir, "model", ModelQuantization::Int8), dir / "model.int8.onnx");
    EXPECT_EQ(
        logs.count(log::Level::Info, "Loading int8 model: " + (dir / "model.int8.onnx").string()),
        1u);
}

TEST(ModelFile, MissingQuantisedFileFallsBackToThePlainFileWithAWarning) {
    test::TempHome home;
    const auto dir = home.root() / "model";
    test::write_file(dir / "model.onnx", "x");
    test::LogCapture logs;

    EXPECT_EQ(resolve_model_file(dir, "model", ModelQuantization::Int8), dir / "model.onnx");
    // No encoder.onnx was written either, yet its path comes back: the fallback path is returned
    // without a check that the file exists.
    EXPECT_EQ(resolve_model_file(dir, "encoder", ModelQuantization::Fp16), dir / "encoder.onnx");
    const auto records = logs.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].level, log::Level::Warn);
    EXPECT_EQ(records[0].target, "sonquill::onnx::session");
    EXPECT_EQ(records[0].message, "int8 model not found at " + (dir / "model.int8.onnx").string() +
                                      ", falling back to model.onnx");
    EXPECT_EQ(records[1].message, "fp16 model not found at " +
                                      (dir / "encoder.fp16.onnx").string() +
                                      ", falling back to encoder.onnx");
}

TEST(ModelFile, PlainRequestNeverLooksAtTheDisk) {
    test::LogCapture logs;
    // This folder does not exist; the path is still put together from folder, name and .onnx, and
    // no record may appear.
    const std::filesystem::path dir = "/no/such/folder";
    EXPECT_EQ(resolve_model_file(dir, "encoder_model", ModelQuantization::None),
              dir / "encoder_model.onnx");
    EXPECT_TRUE(logs.records().empty());
}

}  // namespace
}  // namespace wim_dax::stt::engines
