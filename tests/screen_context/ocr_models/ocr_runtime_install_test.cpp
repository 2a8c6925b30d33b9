// Installing the OCR runtime from a fake hub on 127.0.0.1: the pinned digest, the checksum
// file, the events, and an archive made by the test whose entries must stay in its folder.
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <future>

#include <gtest/gtest.h>

#include "models/file_digest.h"
#include "ocr_models_fixture.h"
#include "screen_context/ocr_models/ocr_commands.h"
#include "screen_context/ocr_models/ocr_runtime_install.h"
#include "screen_context/ocr_runtime/ocr_runtime_archive.h"
#include "support/fake_http_server.h"
#include "tar_archive.h"

namespace wim_dax::screen_context::ocr_models {
namespace {

namespace fs = std::filesystem;
using test::Entry;
using test::make_archive;
using test::OcrModelsFixture;
using wim_dax::test::FakeHttpServer;
using wim_dax::test::ScriptedResponse;

constexpr const char* kArchivePath =
    "/Tavrolin/wim-dax-ocr-runtime/resolve/main/ocr-runtime-linux-x64-all.tar.gz";
constexpr const char* kChecksumPath =
    "/Tavrolin/wim-dax-ocr-runtime/resolve/main/ocr-runtime-linux-x64-all.tar.gz.sha256";

// The interpreter is a link, as in a real environment; links may not leave the archive's
// folder, so it names a script that runs the system's Python.
const Entry kInterpreter{"top/.venv/bin/python", AE_IFLNK, "python3.11"};
// Needs its execute bits to serve as an interpreter. `exec` replaces the shell with Python and
// "$@" passes the arguments on unchanged, spaces included.
const Entry kInterpreterScript{"top/.venv/bin/python3.11", AE_IFREG,
                               "#!/bin/sh\nexec /usr/bin/python3 \"$@\"\n", 0755};

// A small archive that is accepted: an entrypoint and an interpreter below one top folder. A later
// test leaves out one or the other to get each error.
std::vector<Entry> runtime_entries() {
    return {{"top", AE_IFDIR, "", 0755},
            {"top/ocr_runtime/__main__.py", AE_IFREG, "print('runtime')\n"},
            kInterpreterScript,
            kInterpreter};
}

std::string sha256_of(const std::string& bytes, const fs::path& scratch) {
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before the next line hashes the file.
    std::ofstream(scratch, std::ios::binary) << bytes;
    return *models::sha256_file_hex(scratch, 64 * 1024);
}

class OcrRuntimeInstall : public OcrModelsFixture {
protected:
    OcrRuntimeInstall() { home.set_env("WIM_DAX_HF_BASE_URL", hub.base_url()); }

    // Serves the archive and its checksum file, pinning its digest.
    std::string publish(const std::string& archive, std::optional<std::string> checksum = {}) {
        const std::string digest = sha256_of(archive, home.root() / "archive.scratch");
        home.set_env("WIM_DAX_OCR_RUNTIME_SHA256", digest);
        // `checksum` changes only what the hub's file says, not the pinned digest, so a test can
        // make the two disagree. By default the file has the digest followed by a name.
        hub.on("GET", kChecksumPath,
               ScriptedResponse{.content_type = "text/plain",
                                .body = checksum.value_or(digest + "  ocr-runtime.tar.gz\n")});
        hub.on("GET", kArchivePath,
               ScriptedResponse{.content_type = "application/gzip", .body = archive});
        return digest;
    }
    fs::path runtime_dir() const { return data_dir() / "models" / "ocr-runtime"; }
    fs::path destination() const { return runtime_dir() / "linux-x64"; }
    std::vector<std::string> stages() const {
        std::vector<std::string> list;
        for (const auto& payload : events->payloads("ocr-download-progress")) {
            list.push_back(payload["stage"]);
        }
        return list;
    }

    FakeHttpServer hub;
};

TEST_F(OcrRuntimeInstall, ACompleteRuntimeIsUsedWithoutARequestOrAnEvent) {
    const fs::path top = install_runtime();
    // Without a pinned digest a download could not succeed, so the root returned below must be the
    // installed one.
    home.unset_env("WIM_DAX_OCR_RUNTIME_SHA256");
    const auto root = ensure_ocr_runtime(host, "got-ocr2");
    ASSERT_TRUE(root) << root.error();
    EXPECT_EQ(*root, top);
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_TRUE(events->names().empty());
}

TEST_F(OcrRuntimeInstall, AVerifiedArchiveIsUnpackedWithItsStagesAndTheDownloadFolderEmptied) {
    publish(make_archive(runtime_entries()));
    const auto root = ensure_ocr_runtime(host, "got-ocr2");
    ASSERT_TRUE(root) << root.error();
    // The root is the folder that holds the runtime, here `top`, and not the destination it was
    // unpacked into.
    EXPECT_EQ(*root, destination() / "top");
    EXPECT_TRUE(ocr_runtime::find_ocr_runtime_entrypoint(*root));
    EXPECT_EQ(ocr_runtime::find_ocr_runtime_python(*root), *root / ".venv" / "bin" / "python");
    // The downloads folder itself stays; the archive in it is gone.
    EXPECT_TRUE(fs::is_empty(runtime_dir() / "downloads"));

    const auto names = events->names();
    const auto seen = stages();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "runtime-installing"), 1);
    EXPECT_EQ(seen.back(), "runtime-installing");
    // An "ocr-download-progress" event must directly follow its "artifact-download-progress"
    // partner. The last event is left out because the installing stage has no partner: in
    // artifact, ocr, artifact, ocr, ocr the entries 1 and 3 are checked and entry 4 is not.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == "ocr-download-progress" && i + 1 < names.size()) {
            EXPECT_EQ(names[i - 1], "artifact-download-progress") << i;
        }
    }
    for (const auto& payload : events->payloads("artifact-download-progress")) {
        EXPECT_EQ(payload["domain"], "ocr_runtime");
    }
}

TEST_F(OcrRuntimeInstall, TheChecksumFileIsReadByItsFirstToken) {
    const std::string archive = make_archive(runtime_entries());
    const std::string digest = sha256_of(archive, home.root() / "archive.scratch");
    std::string upper = digest;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    // Upper-case hex and a file name after the digest are accepted. 63 digits, or 64 characters
    // that start with "g", are not a digest at all; 64 times "a" is one, but differs from the
    // pinned value and so gets the other message.
    const struct {
        std::string checksum;
        std::string error;  // empty: accepted
    } cases[] = {
        {upper, ""},
        {digest + "  ocr-runtime-linux-x64-all.tar.gz\n", ""},
        {digest.substr(1), "OCR runtime checksum file did not contain a valid SHA-256 digest."},
        {"g" + digest.substr(1),
         "OCR runtime checksum file did not contain a valid SHA-256 digest."},
        {std::string(64, 'a'),
         "OCR runtime checksum does not match the verified digest of this build."},
    };
    for (const auto& c : cases) {
        // An accepted case leaves a complete runtime, which the next call would use without
        // reading the checksum file.
        fs::remove_all(runtime_dir());
        publish(archive, c.checksum);
        const auto root = ensure_ocr_runtime(host, "got-ocr2");
        if (c.error.empty()) {
            EXPECT_TRUE(root) << c.checksum << ": " << root.error();
        } else {
            ASSERT_FALSE(root) << c.checksum;
            EXPECT_EQ(root.error(), c.error);
            EXPECT_FALSE(fs::exists(destination()));
        }
    }
}

TEST_F(OcrRuntimeInstall, AFailedFetchLeavesTheEarlierInstallAlone) {
    const std::string archive = make_archive(runtime_entries());
    publish(archive);
    // An earlier install that is no longer complete, and must survive a failed attempt.
    fs::create_directories(destination() / "top" / "ocr_runtime");
    // The `top` folder has neither entrypoint nor interpreter, so it does not count as a runtime
    // and the call goes on to fetch one.
    test::write_file(destination() / "top" / "keep.txt");
    // Replaces the answer scripted by `publish`, so the attempt ends at the checksum file.
    hub.on("GET", kChecksumPath, ScriptedResponse{.status = 404});
    const auto missing = ensure_ocr_runtime(host, "got-ocr2");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Failed to download OCR runtime checksum: HTTP 404 (" +
                                   hub.base_url() + kChecksumPath + ")");
    EXPECT_TRUE(fs::exists(destination() / "top" / "keep.txt"));

    publish(archive);
    // Pin and checksum file now agree on the same value, so that comparison passes and it is the
    // archive's own digest that does not match.
    home.set_env("WIM_DAX_OCR_RUNTIME_SHA256", std::string(64, 'b'));
    hub.on("GET", kChecksumPath, ScriptedResponse{.body = std::string(64, 'b')});
    const auto corrupt = ensure_ocr_runtime(host, "got-ocr2");
    ASSERT_FALSE(corrupt);
    EXPECT_TRUE(fs::exists(destination() / "top" / "keep.txt")) << corrupt.error();
}

TEST_F(OcrRuntimeInstall, TwoPreparationsAtOnceFetchTheArchiveOnce) {
    publish(make_archive(runtime_entries()));
    // Two different model ids share one runtime, so the calls have to be held apart by the runtime
    // and not by the id.
    auto first = std::async(std::launch::async, [this] { return ensure_ocr_runtime(host, "a"); });
    auto second = std::async(std::launch::async, [this] { return ensure_ocr_runtime(host, "b"); });
    const auto one = first.get();
    const auto two = second.get();
    ASSERT_TRUE(one) << one.error();
    ASSERT_TRUE(two) << two.error();
    EXPECT_EQ(*one, *two);
    // Whichever call comes second may wait or find the finished install; in both cases the hub
    // sees one request for the archive.
    EXPECT_EQ(hub.requests("GET", kArchivePath).size(), 1u);
}

TEST_F(OcrRuntimeInstall, AnUnpackedArchiveMustHoldBothHalvesOfTheRuntime) {
    // The first archive has an interpreter but no entrypoint, the second the reverse, and the
    // third only a folder, which does not count as a file.
    const struct {
        std::vector<Entry> entries;
        std::string error;
    } cases[] = {
        {{kInterpreterScript, kInterpreter, {"top/readme", AE_IFREG, "x"}},
         "OCR runtime download completed, but the runtime entrypoint is missing."},
        {{{"top/ocr_runtime/__main__.py", AE_IFREG, "x"}},
         "OCR runtime download completed, but its Python environment is missing."},
        {{{"top", AE_IFDIR, "", 0755}}, "OCR runtime extraction did not produce any files."},
    };
    // Nothing is cleared between the cases. If the interpreter of the first stayed in use, it
    // would complete the second one and its error would not appear.
    for (const auto& c : cases) {
        publish(make_archive(c.entries));
        const auto root = ensure_ocr_runtime(host, "got-ocr2");
        ASSERT_FALSE(root);
        EXPECT_EQ(root.error(), c.error);
    }
}

TEST_F(OcrRuntimeInstall, PreparingAModelNotYetInstalledInstallsTheRuntimeOnly) {
    publish(make_archive(runtime_entries()));
    const auto prepared = prepare_ocr_runtime(host, "got-ocr2");
    ASSERT_TRUE(prepared) << prepared.error();
    // `installed` speaks of the model, not of the runtime, which the next check finds in place.
    EXPECT_FALSE(prepared->installed);
    EXPECT_TRUE(ocr_runtime::find_installed_ocr_runtime_root(destination()));
    EXPECT_FALSE(fs::exists(ocr_dir() / "got-ocr2"));
}

using OcrArchiveExtraction = OcrModelsFixture;

TEST_F(OcrArchiveExtraction, HostileEntriesAreRefusedAndNothingLandsOutside) {
    const fs::path work = home.root() / "work";
    // The link a/b/up starts in a/b, so "../../../x" climbs to a, to the root and then out. After
    // a/b has become a link, a/b/c would be written through it. Read as text, "d/up/../.." ends at
    // the root, but d/up leads to the root already, so the two steps after it go above it. Type 0
    // stands for a hard link.
    const struct {
        std::vector<Entry> entries;
        std::string error;
    } cases[] = {
        {{{"../x", AE_IFREG, "x"}}, "OCR runtime archive contains unsafe path: ../x"},
        {{{"/abs", AE_IFREG, "x"}}, "OCR runtime archive contains unsafe path: /abs"},
        {{{"a/b/up", AE_IFLNK, "../../../x"}},
         "OCR runtime archive contains unsafe link target: a/b/../../../x"},
        {{{"a/abs", AE_IFLNK, "/etc/passwd"}},
         "OCR runtime archive contains unsafe link target: /etc/passwd"},
        {{{"a/b", AE_IFLNK, ".."}, {"a/b/c", AE_IFLNK, ".."}, {"a/b/c/x", AE_IFREG, "x"}},
         "OCR runtime archive writes through a link: a/b/c"},
        // Each link checks out as text; through the first, the second climbs out.
        {{{"x", AE_IFLNK, "d/up/../.."}, {"d/up", AE_IFLNK, ".."}},
         "OCR runtime archive contains a link that leads outside it: x"},
        {{{"pipe", AE_IFIFO, ""}}, "OCR runtime archive contains an unsupported entry: pipe"},
        {{{"hard", 0, "../outside"}},
         "OCR runtime archive contains unsafe link target: ../outside"},
    };
    for (const auto& c : cases) {
        // Each case starts with an empty `dest` beside the archive, so leftovers of an earlier
        // case cannot be taken for its own.
        fs::remove_all(work);
        fs::create_directories(work / "dest");
        const fs::path archive = work / "runtime.tar.gz";
        std::ofstream(archive, std::ios::binary) << make_archive(c.entries);
        const auto unpacked = ocr_runtime::unpack_ocr_runtime_archive(archive, work / "dest");
        ASSERT_FALSE(unpacked) << c.error;
        EXPECT_EQ(unpacked.error(), c.error);
        // Beside `dest` only the archive may be found; "../x", had it been written, would appear
        // here as a third name.
        std::vector<std::string> outside;
        for (const auto& item : fs::directory_iterator(work)) {
            outside.push_back(item.path().filename().string());
        }
        std::sort(outside.begin(), outside.end());
        EXPECT_EQ(outside, (std::vector<std::string>{"dest", "runtime.tar.gz"})) << c.error;
    }
}

TEST_F(OcrArchiveExtraction, PathsAreCleanedAndMetadataFilesLeftOut) {
    const fs::path dest = home.root() / "dest";
    fs::create_directories(dest);
    // A plain file stands where the archive has a link, so unpacking has to replace it.
    test::write_file(dest / "a" / "link", "old file");
    const fs::path archive = home.root() / "runtime.tar.gz";
    // Mode 04755 carries the set-user-ID bit. The leading "./" has to be dropped, the __MACOSX and
    // "._" entries are to be left out, and the entry of type 0 is a hard link to a file that comes
    // earlier in the archive.
    std::ofstream(archive, std::ios::binary) << make_archive({
        {"./a/run.sh", AE_IFREG, "#!/bin/sh\n", 04755},
        {"__MACOSX/a/x", AE_IFREG, "x"},
        {"a/._run.sh", AE_IFREG, "x"},
        {"a/b/up", AE_IFLNK, "../run.sh"},
        {"a/link", AE_IFLNK, "run.sh"},
        {"a/again", 0, "a/run.sh"},
    });
    const auto unpacked = ocr_runtime::unpack_ocr_runtime_archive(archive, dest);
    ASSERT_TRUE(unpacked) << unpacked.error();
    struct stat status {};
    ASSERT_EQ(::stat((dest / "a" / "run.sh").c_str(), &status), 0);
    // The mask 07777 keeps the set-id and sticky bits in the comparison; with 0777 a remaining
    // 04755 would pass as 0755.
    EXPECT_EQ(status.st_mode & 07777, 0755u) << "no set-id bit";
    // The two names are a/run.sh and a/again; symbolic links do not add to this count.
    EXPECT_EQ(status.st_nlink, 2u) << "the hard link shares the file";
    EXPECT_FALSE(fs::exists(dest / "__MACOSX"));
    EXPECT_FALSE(fs::exists(dest / "a" / "._run.sh"));
    // The target is stored as written, relative to the link's folder: from a/b, "../run.sh" is
    // a/run.sh.
    EXPECT_EQ(fs::read_symlink(dest / "a" / "b" / "up"), "../run.sh");
    // read_symlink throws for a plain file, so this also shows that the old file has given way to
    // the link.
    EXPECT_EQ(fs::read_symlink(dest / "a" / "link"), "run.sh");
}

}  // namespace
}  // namespace wim_dax::screen_context::ocr_models
