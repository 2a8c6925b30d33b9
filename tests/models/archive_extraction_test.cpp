/*
 * Checks the path from a .tar.gz to an installed model: the archive is unpacked into a staging
 * folder, then the wanted file or folder is moved to the model path, and some models get extra
 * file names afterwards. Unpacking has to refuse entries that could reach outside the staging
 * folder and stop at a total size limit. The tests build small archives in a temporary home and
 * look at the resulting files as well as the returned errors. The check that recognizes archive
 * URLs is covered too.
 */
#include "models/archive_extraction.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "model_harness.h"
#include "support/log_capture.h"
#include "support/temp_home.h"
#include "tar_builder.h"

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TarEntry;
using testing::write_tar_gz;
using Kind = TarEntry::Kind;

// The staging folder and the archive are siblings under "work", itself inside the temporary home.
// An entry such as "../x" that got through would therefore land at work/x, where the tests can see
// it, and not among real files.
class ArchiveExtraction : public ::testing::Test {
protected:
    fs::path root() const { return home_.root() / "work"; }
    fs::path archive() const { return root() / "model.tar.gz"; }
    fs::path folder() const { return root() / "model.extracting"; }

    // Creating the staging folder also creates the work folder that the archive is written to.
    void SetUp() override { fs::create_directories(folder()); }

    // Every path below the work folder other than the archive, relative to it.
    std::vector<std::string> written() const {
        std::vector<std::string> paths;
        for (const auto& entry : fs::recursive_directory_iterator(root())) {
            if (entry.path() != archive()) {
                paths.push_back(fs::relative(entry.path(), root()).string());
            }
        }
        // Directory iteration has no specified order, so the list is sorted to stay the same
        // between runs.
        std::ranges::sort(paths);
        return paths;
    }

    test::TempHome home_;
};

// Mode 04755 is set-uid plus 0755: the set-uid bit must go while the owner's execute bit stays.
// "./m/sub/vocab.txt" has a leading "./" and a parent with no entry of its own, so unpacking has
// to create m/sub itself.
TEST_F(ArchiveExtraction, UnpacksFilesAndFoldersWithoutSetIdBits) {
    write_tar_gz(archive(), {{.path = "m/", .kind = Kind::Folder, .mode = 0755},
                             {.path = "m/model.onnx", .data = "weights", .mode = 04755},
                             {.path = "./m/sub/vocab.txt", .data = "a b"}});
    ASSERT_TRUE(unpack_tar_gz(archive(), folder()));
    EXPECT_EQ(read_text(folder() / "m" / "model.onnx"), "weights");
    EXPECT_EQ(read_text(folder() / "m" / "sub" / "vocab.txt"), "a b");
    const auto mode = fs::status(folder() / "m" / "model.onnx").permissions();
    EXPECT_EQ(mode & fs::perms::set_uid, fs::perms::none);
    EXPECT_NE(mode & fs::perms::owner_exec, fs::perms::none);
    // stat gives the time in Unix seconds, which can be compared with the archive's value
    // directly; the clock behind fs::last_write_time may count from another epoch.
    struct stat info {};
    ASSERT_EQ(::stat((folder() / "m" / "model.onnx").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, 1'700'000'000) << "modification times are restored";
}

TEST_F(ArchiveExtraction, HostileArchivesAreRefusedAndLeaveNothingOutside) {
    const struct {
        const char* name;
        std::vector<TarEntry> entries;
        // Text the error must contain, so that the message points to the refused entry. For the
        // absolute path it is just the last part, because the temporary home differs between runs.
        const char* named;
    } cases[] = {
        {"parent reference", {{.path = "../x", .data = "escape"}}, "../x"},
        {"absolute path", {{.path = (home_.root() / "abs").string(), .data = "escape"}}, "abs"},
        {"link to the parent, then a file through it",
         {{.path = "up", .kind = Kind::Symlink, .target = ".."},
          {.path = "up/x", .data = "escape"}},
         "up"},
        {"hard link",
         {{.path = "a", .data = "1"}, {.path = "b", .kind = Kind::Hardlink, .target = "a"}},
         "b"},
        {"device", {{.path = "null", .kind = Kind::Device}}, "null"},
        {"named pipe", {{.path = "pipe", .kind = Kind::Fifo}}, "pipe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh staging folder per case keeps files left by one refused archive from affecting
        // the next.
        fs::remove_all(folder());
        fs::create_directories(folder());
        write_tar_gz(archive(), c.entries);
        const auto unpacked = unpack_tar_gz(archive(), folder());
        ASSERT_FALSE(unpacked);
        EXPECT_NE(unpacked.error().find(c.named), std::string::npos) << unpacked.error();
        // Entries ahead of the refused one, such as "a" in the hard link case, may already be
        // unpacked. What counts is that whatever was written lies inside the staging folder.
        for (const auto& path : written()) {
            EXPECT_TRUE(path.starts_with("model.extracting")) << path;
        }
        EXPECT_FALSE(fs::exists(home_.root() / "abs"));
        EXPECT_FALSE(fs::exists(root() / "x"));
        // fs::exists follows links, so a link "up" to ".." would resolve to the work folder and be
        // reported as existing.
        EXPECT_FALSE(fs::exists(folder() / "up"));
    }
}

TEST_F(ArchiveExtraction, CorruptArchiveGivesTheReaderError) {
    testing::write_text(archive(), "not a gzip stream at all");
    const auto unpacked = unpack_tar_gz(archive(), folder());
    ASSERT_FALSE(unpacked);
    EXPECT_FALSE(unpacked.error().empty());
}

// For a file model, a lone file is taken whatever its name or depth, while among several the one
// called breeze.bin is needed. For a folder model, a single top folder is unwrapped and loose
// files beside it are dropped; with two top folders, or files at the top, the whole tree is kept.
TEST_F(ArchiveExtraction, InstallsTheFileOrTheFolderOfAModel) {
    const struct {
        const char* name;
        bool directory;
        std::vector<TarEntry> entries;
        // Compared for folder models only; file models are checked by their content "w".
        std::vector<std::string> expected;  // files of the installed model
        // Null when the install should succeed.
        const char* error;
    } cases[] = {
        {"file under another name",
         false,
         {{.path = "deep/other.bin", .data = "w"}},
         {"."},
         nullptr},
        {"file named as expected among others",
         false,
         {{.path = "a.txt", .data = "a"}, {.path = "d/breeze.bin", .data = "w"}},
         {"."},
         nullptr},
        {"two files, neither expected",
         false,
         {{.path = "a.bin", .data = "a"}, {.path = "b.bin", .data = "b"}},
         {},
         "Archive for m did not contain expected file breeze.bin"},
        {"one inner folder, loose files dropped",
         true,
         {{.path = "inner/model.onnx", .data = "w"}, {.path = "README", .data = "r"}},
         {"model.onnx"},
         nullptr},
        {"files at the top",
         true,
         {{.path = "model.onnx", .data = "w"}, {.path = "tokens.txt", .data = "t"}},
         {"model.onnx", "tokens.txt"},
         nullptr},
        {"two top folders",
         true,
         {{.path = "a/x", .data = "1"}, {.path = "b/y", .data = "2"}},
         {"a/x", "b/y"},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model_path = root() / (c.directory ? "model-dir" : "breeze.bin");
        fs::remove_all(folder());
        fs::remove_all(model_path);
        fs::create_directories(folder());
        // An earlier install is replaced.
        testing::write_text(c.directory ? model_path / "stale" : model_path, "old");
        write_tar_gz(archive(), c.entries);
        ASSERT_TRUE(unpack_tar_gz(archive(), folder()));
        const auto installed =
            install_extracted_model("m", "breeze.bin", c.directory, folder(), model_path);
        if (c.error != nullptr) {
            ASSERT_FALSE(installed);
            EXPECT_EQ(installed.error(), c.error);
            continue;
        }
        ASSERT_TRUE(installed) << installed.error();
        // A successful install leaves no staging folder behind, whether the model was a file or a
        // folder.
        EXPECT_FALSE(fs::exists(folder()));
        if (!c.directory) {
            EXPECT_EQ(read_text(model_path), "w");
            continue;
        }
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(model_path)) {
            if (entry.is_regular_file()) {
                files.push_back(fs::relative(entry.path(), model_path).string());
            }
        }
        std::ranges::sort(files);
        EXPECT_EQ(files, c.expected);
    }
}

// The long file names stay and gain the short aliases model.onnx and vocab.txt. An alias name that
// is already taken keeps its own content, as the "ready" folder shows, and a missing long-named
// model file there is no error.
TEST_F(ArchiveExtraction, GigaAmGetsItsFileAliases) {
    const auto model = root() / "gigaam";
    testing::write_text(model / "v3_e2e_ctc.int8.onnx", "onnx");
    testing::write_text(model / "v3_e2e_ctc_vocab.txt", "vocab");
    ASSERT_TRUE(normalize_extracted_model_layout("gigaam-v3-e2e-ctc", model));
    EXPECT_EQ(read_text(model / "vocab.txt"), "vocab");
    EXPECT_TRUE(fs::equivalent(model / "model.onnx", model / "v3_e2e_ctc.int8.onnx"))
        << "linked, not copied";

    const auto ready = root() / "ready";
    testing::write_text(ready / "model.onnx", "own");
    testing::write_text(ready / "vocab.txt", "own vocab");
    testing::write_text(ready / "v3_e2e_ctc_vocab.txt", "other");
    ASSERT_TRUE(normalize_extracted_model_layout("gigaam-v3-e2e-ctc", ready));
    EXPECT_EQ(read_text(ready / "vocab.txt"), "own vocab");
    EXPECT_EQ(read_text(ready / "model.onnx"), "own");

    // For this id even a folder that does not exist counts as success.
    ASSERT_TRUE(normalize_extracted_model_layout("sense-voice-int8", model / "missing"));
}

// The suffix is matched with its case and against the part before "?", so a query can neither hide
// a real .tar.gz nor make another file look like one.
TEST(ArchiveUrl, TarGzIsJudgedBeforeTheQuery) {
    EXPECT_TRUE(is_tar_gz_url("https://h.test/a/model.tar.gz?download=true"));
    EXPECT_TRUE(is_tar_gz_url("https://h.test/a/model.tar.gz"));
    EXPECT_FALSE(is_tar_gz_url("https://h.test/a/MODEL.TAR.GZ"));
    EXPECT_FALSE(is_tar_gz_url("https://h.test/a/model.bin?x=.tar.gz"));
}

TEST_F(ArchiveExtraction, FilesTogetherMayReachTheLimitButNotPassIt) {
    write_tar_gz(archive(), {{.path = "m/", .kind = Kind::Folder, .mode = 0755},
                             {.path = "m/a.txt", .data = "hello"},
                             {.path = "m/model.onnx", .data = "weights"}});
    // "hello" is 5 bytes and "weights" is 7, 12 together; the folder entry adds nothing. A limit
    // of 12 is thus met exactly, while at 11 the first file fits and the second is refused before
    // it is created.
    const struct {
        std::uint64_t limit;
        bool unpacks;
    } cases[] = {{12, true}, {11, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        fs::remove_all(folder());
        fs::create_directories(folder());
        const auto unpacked = unpack_tar_gz(archive(), folder(), c.limit);
        if (c.unpacks) {
            ASSERT_TRUE(unpacked) << unpacked.error();
            EXPECT_EQ(read_text(folder() / "m" / "model.onnx"), "weights");
        } else {
            ASSERT_FALSE(unpacked);
            EXPECT_EQ(unpacked.error(), "the archive unpacks to more than 11 bytes");
            EXPECT_FALSE(fs::exists(folder() / "m" / "model.onnx")) << "refused before writing";
        }
    }
}

}  // namespace
}  // namespace wim_dax::models
