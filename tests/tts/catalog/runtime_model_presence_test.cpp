// Whether a folder holds a runtime model's files, and the model folders in the store.
#include "tts/catalog/runtime_model_presence.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "settings/field/tts_model_store_path.h"
#include "settings/settings_copy.h"
#include "support/temp_home.h"

namespace wim_dax::tts::catalog {
namespace {

namespace fs = std::filesystem;

// Makes the parent folders and a one-byte file, closed at the end of the statement. The content is
// never valid JSON or ONNX, so the cases below test for presence and not for content.
void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// Paths relative to the model's folder. The test builds one folder with all nine and one that
// lacks the last.
const char* const kSupertonicFiles[] = {
    "config.json",       "onnx/duration_predictor.onnx", "onnx/text_encoder.onnx",
    "onnx/tts.json",     "onnx/unicode_indexer.json",    "onnx/vector_estimator.onnx",
    "onnx/vocoder.onnx", "voice_styles/M1.json",         "voice_styles/F1.json",
};

TEST(RuntimeModelPresence, FoldersThatHoldAModelOrNot) {
    test::TempHome home;
    const fs::path root = home.root() / "models";
    fs::create_directories(root / "empty");
    touch(root / "one-file" / "notes.txt");
    for (const auto* file : kSupertonicFiles) {
        touch(root / "supertonic-full" / file);
        // The view makes this a comparison of text; comparing the C strings directly would compare
        // addresses. The partial folder ends up with eight of the nine files, which must not be
        // enough.
        if (std::string_view(file) != "voice_styles/F1.json") {
            touch(root / "supertonic-partial" / file);
        }
    }
    fs::create_directories(root / "dangling");
    // The target is never created. The folder therefore has an entry in its listing, but following
    // that entry leads to no file.
    fs::create_symlink(root / "nowhere.json", root / "dangling" / "config.json");
    // An ordinary file where a model folder would be, which must count as absent.
    touch(root / "plain-file");
    // Two rules are at work: supertonic-3 needs its listed files, while another id is satisfied by
    // any entry in the folder. The id is matched by exact case, so "Supertonic-3" falls under the
    // looser rule and accepts the partial folder.
    const struct {
        const char* model;
        const char* folder;
        bool present;
    } cases[] = {
        {"kokoro-82m-v1.0", "empty", false},
        {"supertonic-3", "empty", false},
        {"kokoro-82m-v1.0", "one-file", true},
        {"supertonic-3", "one-file", false},
        {"supertonic-3", "supertonic-full", true},
        {"supertonic-3", "supertonic-partial", false},
        {"Supertonic-3", "supertonic-partial", true},  // judged by the listing
        {"supertonic-3", "dangling", false},
        {"kokoro-82m-v1.0", "dangling", true},  // an entry, even one that points nowhere
        {"kokoro-82m-v1.0", "missing", false},
        {"kokoro-82m-v1.0", "plain-file", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runtime_model_files_present(c.model, root / c.folder), c.present)
            << c.model << " in " << c.folder;
    }
}

TEST(RuntimeModelPresence, StoreFoldersAreFoundOnlyWhenTheyExist) {
    test::TempHome home;
    settings::SettingsCopy settings_copy;
    settings::AppSettings& settings = *settings_copy;
    const fs::path store = home.root() / "store";
    // The lookups below read the store folder from this setting, so it has to be set before them.
    settings::field::tts_model_store_path(settings) = store.string();
    // The only model folder in the store. It is empty and is still found, so this lookup asks
    // whether the folder exists and not whether it holds a model's files.
    fs::create_directories(store / "chatterbox");
    EXPECT_EQ(runtime_model_dir_in_store(settings, "chatterbox"), store / "chatterbox");
    EXPECT_EQ(runtime_model_dir_in_store(settings, "unknown"), std::nullopt);
    // No folder name gives no result, and not the store folder itself, which does exist.
    EXPECT_EQ(runtime_model_dir_in_store(settings, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace wim_dax::tts::catalog
