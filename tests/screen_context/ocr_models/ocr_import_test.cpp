// Installing a model from a folder the user picks: what is checked, what is copied, what is
// left out, and what is never touched.
#include <chrono>

#include <gtest/gtest.h>

#include "ocr_models_fixture.h"
#include "screen_context/ocr_models/ocr_model_install.h"
#include "screen_context/ocr_models/ocr_model_selection.h"
#include "settings/field/screen_context_ocr_neural_model_id.h"
#include "support/file_bytes.h"

namespace wim_dax::screen_context::ocr_models {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::OcrModelsFixture;
using test::write_file;
using wim_dax::test::files_below;

// Runs import_ocr_model_folder and copy_dir_recursive on real folders below a temporary home. A
// test builds a source tree and in some cases an existing install under `ocr_dir()`, makes the
// call, and then lists the result with files_below, so a file too many fails as surely as one too
// few. The last test also passes through the settings and the active model record, and there the
// choice has to be stored and refreshed before the import.
class OcrImport : public OcrModelsFixture {
protected:
    // Dereferenced twice with no check, so the id has to be one the catalogue holds.
    const OcrCatalogEntry& got() { return **find_ocr_catalog_entry("got-ocr2"); }
    fs::path picked() const { return home.root() / "picked"; }
    // Holds the two files that make a got-ocr2 folder acceptable. Their sizes count too: 2 and 5
    // bytes are the 7 that the copy test expects.
    void fill_picked() {
        write_file(picked() / "config.json", "{}");
        write_file(picked() / "model.safetensors", "12345");
    }
};

TEST_F(OcrImport, CopiesEverythingButDotEntriesAndReplacesTheOldInstall) {
    fill_picked();
    write_file(picked() / "sub" / "tokenizer.json", "abc");
    // The dot rule is tried at the top and one level down, on folders (.cache, .git) and on a
    // plain file (.DS_Store).
    write_file(picked() / "sub" / ".cache" / "lock");
    write_file(picked() / ".git" / "HEAD");
    write_file(picked() / "sub" / ".DS_Store");
    // Absent from the list expected below, which shows that the old install is replaced and not
    // merged with the new files.
    write_file(ocr_dir() / "got-ocr2" / "stale.bin");
    const auto imported = import_ocr_model_folder(host, got(), picked());
    ASSERT_TRUE(imported) << imported.error();
    EXPECT_TRUE(imported->installed);
    EXPECT_EQ(files_below(ocr_dir() / "got-ocr2"),
              (std::vector<std::string>{"config.json", "model.safetensors", "sub/tokenizer.json"}));
    // Entries left out of the copy stay in the user's folder; the import does not tidy its source.
    EXPECT_TRUE(fs::exists(picked() / ".git" / "HEAD"));
}

TEST_F(OcrImport, ABadPickLeavesTheInstallAsItWas) {
    write_file(ocr_dir() / "got-ocr2" / "kept.bin");
    // With config.json there, model.safetensors is the one left to be reported as missing.
    write_file(picked() / "config.json");
    write_file(home.root() / "a-file");
    const struct {
        fs::path source;
        std::string error;
    } cases[] = {
        {home.root() / "missing",
         "Source folder '" + (home.root() / "missing").string() + "' does not exist."},
        {home.root() / "a-file", "'" + (home.root() / "a-file").string() +
                                     "' is not a directory \u2014 pick the folder that contains "
                                     "the model files."},
        {picked(),
         "Selected folder is missing expected file 'model.safetensors'. Pick the folder "
         "that holds the model's weight files."},
        // The caller trims the text; the import takes the path as given.
        {picked().string() + " ", "Source folder '" + picked().string() + " ' does not exist."},
        {ocr_dir() / "got-ocr2", std::string(kPickFolderOutsideInstall)},
        {ocr_dir(), std::string(kPickFolderOutsideInstall)},
    };
    // Both folders get the expected files, so the last two cases cannot be refused for a missing
    // file; only their place is left as the reason. For the install folder this makes three files
    // together with kept.bin.
    for (const fs::path& folder : {ocr_dir() / "got-ocr2", ocr_dir()}) {
        write_file(folder / "config.json");
        write_file(folder / "model.safetensors");
    }
    for (const auto& c : cases) {
        const auto imported = import_ocr_model_folder(host, got(), c.source);
        ASSERT_FALSE(imported) << c.source;
        EXPECT_EQ(imported.error(), c.error);
        // Listed after each case, so a refusal that had already cleared the install would be
        // reported with its own source.
        EXPECT_EQ(files_below(ocr_dir() / "got-ocr2"),
                  (std::vector<std::string>{"config.json", "kept.bin", "model.safetensors"}))
            << c.source;
    }
}

TEST_F(OcrImport, AFolderInsideTheInstallIsRefusedBeforeAnythingIsRemoved) {
    // The inner folder is a complete model. Were the old install cleared first, as a successful
    // import does, the source would be gone before it could be copied.
    write_file(ocr_dir() / "got-ocr2" / "inner" / "config.json");
    write_file(ocr_dir() / "got-ocr2" / "inner" / "model.safetensors");
    const auto imported = import_ocr_model_folder(host, got(), ocr_dir() / "got-ocr2" / "inner");
    ASSERT_FALSE(imported);
    EXPECT_EQ(imported.error(), kPickFolderOutsideInstall);
    EXPECT_EQ(files_below(ocr_dir() / "got-ocr2"),
              (std::vector<std::string>{"inner/config.json", "inner/model.safetensors"}));
}

// Links are not followed: a link to the folder's own parent and one to a foreign tree stay
// behind, and the copy ends.
TEST_F(OcrImport, LinksInThePickedFolderAreSkipped) {
    fill_picked();
    write_file(home.root() / "foreign" / "secret.txt");
    // The home root contains `picked()` itself, so following this link would lead to
    // picked/parent/picked/parent and on without end.
    fs::create_directory_symlink(home.root(), picked() / "parent");
    fs::create_directory_symlink(home.root() / "foreign", picked() / "foreign");
    // A link to a single file, since the two above point to folders and could be handled by
    // another rule.
    fs::create_symlink(home.root() / "foreign" / "secret.txt", picked() / "secret.txt");
    const auto started = std::chrono::steady_clock::now();
    const auto imported = import_ocr_model_folder(host, got(), picked());
    ASSERT_TRUE(imported) << imported.error();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(files_below(ocr_dir() / "got-ocr2"),
              (std::vector<std::string>{"config.json", "model.safetensors"}));
}

TEST_F(OcrImport, CopyingCountsTheBytesAndNamesAMissingSource) {
    fill_picked();
    const auto copied = copy_dir_recursive(picked(), home.root() / "copy");
    ASSERT_TRUE(copied) << copied.error();
    EXPECT_EQ(*copied, 7u);
    // A single file is accepted as the source too, and the target's parent folder `one` does not
    // exist beforehand.
    const auto file = copy_dir_recursive(picked() / "config.json", home.root() / "one" / "c.json");
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(*file, 2u);
    const auto missing = copy_dir_recursive(home.root() / "nothing", home.root() / "x");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(),
              "Source path '" + (home.root() / "nothing").string() + "' does not exist.");
}

TEST_F(OcrImport, ImportingTheSelectedModelRefreshesTheActiveRecord) {
    // The language file lies one folder below the picked one, which decides the path expected in
    // the record at the end.
    write_file(picked() / "tessdata_best" / "eng.traineddata");
    host.settings().update_settings([](settings::AppSettings& s) {
        settings::field::screen_context_ocr_neural_model_id(s) = "tessdata-best";
    });
    // Fixes the starting point: the model is selected but not installed, so the record has no
    // resolved model. A resolved one later can then only come from the import.
    refresh_active_ocr_model(host, *settings::read_copy(host.settings()));
    ASSERT_FALSE(active_ocr_model_record().resolved);
    const auto imported =
        import_ocr_model_folder(host, **find_ocr_catalog_entry("tessdata-best"), picked());
    ASSERT_TRUE(imported) << imported.error();
    EXPECT_TRUE(imported->selected);
    // The record names the subfolder that holds the language file, not the install folder above
    // it.
    EXPECT_EQ(active_ocr_model_record().resolved,
              (ActiveOcrModel{ocr_dir() / "tessdata-best" / "tessdata_best", "tessdata-best",
                              OcrBackendKind::TessdataPack}));
    EXPECT_EQ(settings::field::screen_context_ocr_neural_model_id(host.settings()),
              "tessdata-best");
}

}  // namespace
}  // namespace wim_dax::screen_context::ocr_models
