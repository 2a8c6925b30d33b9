// Whether a folder is laid out as a models root, and how many models lie below it, on real
// temporary trees with links, hidden entries and deep nesting.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "models/external_model_storage.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;
using wim_dax::test::write_file;

class ModelFolderDetection : public testing::Test {
protected:
    // An existing folder is no error to create_directories and keeps its content, so a test must
    // ask for a new name each time it needs an empty folder.
    fs::path fresh(const std::string& name) {
        const fs::path folder = home_.root() / name;
        fs::create_directories(folder);
        return folder;
    }
    wim_dax::test::TempHome home_;
};

TEST_F(ModelFolderDetection, ARootNeedsAKindFolder) {
    const auto root = fresh("root");
    EXPECT_FALSE(has_model_root_layout(root));
    write_file(root / "tts", "");
    EXPECT_FALSE(has_model_root_layout(root)) << "a file named tts";
    const auto other = fresh("other");
    fs::create_directories(other / "audio-cleanup");
    EXPECT_TRUE(has_model_root_layout(other));
    write_file(home_.root() / "plain", "");
    // Neither a plain file nor a missing path is an error here: the two functions answer with
    // false and zero.
    for (const fs::path& nothing : {home_.root() / "plain", home_.root() / "missing"}) {
        EXPECT_FALSE(has_model_root_layout(nothing)) << nothing;
        EXPECT_EQ(count_models(nothing), 0u) << nothing;
    }
}

TEST_F(ModelFolderDetection, WhatCountsAsAModel) {
    struct Case {
        const char* name;
        std::vector<std::string> files;  // relative paths; a trailing "/" is a folder
        std::uint32_t count;
    };
    // A marker such as config.json turns its folder into one model, so three weight files beside
    // it count as 1, while the files below m/x and m/y count singly. Of the skipped entries only
    // lower-case __macosx is searched, as that name is matched with its case. Depth is counted in
    // path steps, the file included: six folders and a.bin make seven, one more folder makes
    // eight.
    const Case cases[] = {
        {"extensions in any case", {"weights.BIN", "model.GGUF", "Encoder.Onnx"}, 3},
        {"not model files", {"notes.txt", "bin", ".hidden.bin", "file."}, 0},
        {"a marker makes one model",
         {"m/config.json", "m/a.safetensors", "m/b.safetensors", "m/c.safetensors"},
         1},
        {"searched below without a marker", {"m/x/a.onnx", "m/y/b.onnx"}, 2},
        {"a folder's own extension does not count", {"x.mlmodelc/", "y.mlmodelc/model.onnx"}, 1},
        {"skipped entries", {"__MACOSX/a.bin", ".git/b.bin", "__macosx/c.bin"}, 1},
        {"seven steps down counts", {"1/2/3/4/5/6/a.bin"}, 1},
        {"eight steps down does not", {"1/2/3/4/5/6/7/a.bin"}, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto root = fresh("case" + std::to_string(n++));
        for (const auto& file : c.files) {
            if (file.ends_with('/')) {
                fs::create_directories(root / file);
            } else {
                write_file(root / file, "x");
            }
        }
        EXPECT_EQ(count_models(root), c.count);
    }
}

TEST_F(ModelFolderDetection, LinksAreFollowedAndLoopsEndAtTheDepthLimit) {
    const auto target = fresh("target");
    write_file(target / "a.onnx", "x");
    write_file(target / "b.gguf", "x");
    const auto root = fresh("linked");
    fs::create_directory_symlink(target, root / "models");
    EXPECT_EQ(count_models(root), 2u);
    fs::create_directories(root / "kinds");
    fs::create_directory_symlink(target, root / "kinds/tts");
    EXPECT_TRUE(has_model_root_layout(root / "kinds"));

    // A loop back to its own folder is walked level by level until level 7 stops it.
    const auto loop = fresh("loop");
    write_file(loop / "a.bin", "x");
    fs::create_directory_symlink(loop, loop / "again");
    // a.bin is found at step 1, again/a.bin at step 2, and so on up to six links and the file, so
    // one file on disk counts 7 times.
    EXPECT_EQ(count_models(loop), 7u);
    // The link has a model's extension but no target. An unchanged 7 shows that it adds nothing,
    // though the walk meets it again on each pass through the loop.
    fs::create_symlink(home_.root() / "gone", loop / "dangling.bin");
    EXPECT_EQ(count_models(loop), 7u);
}

}  // namespace
}  // namespace wim_dax::models
