// The Reader's document commands in the real wim_dax binary, called as the Reader page calls
// them.
#include <filesystem>

#include <gtest/gtest.h>

#include "app/test_bridge/running_app_session.h"
#include "support/file_bytes.h"

namespace wim_dax::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using ReaderCommandsBridge = test_bridge::RunningAppSession;

TEST_F(ReaderCommandsBridge, OpensADocumentAndRefusesBadTransforms) {
    home_.set_env("WIM_DAX_READER_EXTRACTOR", (home_.root() / "no-extractor.py").string());
    const fs::path notes = home_.root() / "notes.md";
    test::write_file(notes, "# Notes\n\nFirst   paragraph.\r\n\n\nSecond one.");
    start();

    const json opened = invoke(1, "read_reader_document", {{"sourcePath", notes.string()}});
    ASSERT_EQ(opened["status"], "ok") << opened.dump();
    const auto& document = opened["data"];
    EXPECT_EQ(document["kind"], "markdown");
    EXPECT_EQ(document["name"], "notes.md");
    EXPECT_EQ(document["extraction_engine"], "native-fallback");
    EXPECT_EQ(document["text"], "# Notes\n\nFirst paragraph.\n\nSecond one.");
    EXPECT_EQ(document["sections"].size(), 1u);
    EXPECT_EQ(document["word_count"], 6);
    EXPECT_TRUE(fs::exists(home_.data_dir() / "com.tavrolin.wimdax/reader/library.json"));

    EXPECT_EQ(invoke(2, "read_reader_document", {{"sourcePath", "/tmp/archive.tar.gz"}})["error"],
              "'/tmp/archive.tar.gz' is not a readable file.");
    EXPECT_EQ(invoke(3, "reader_transform_text", {{"text", " \n "}, {"task", "x"}})["error"],
              "There is no document text to transform.");
    EXPECT_EQ(invoke(4, "reader_transform_text", {{"text", "Words"}, {"task", "Summarize"}})["error"],
              "Unknown Reader transform task: Summarize");
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

}  // namespace
}  // namespace wim_dax::app
