/*
 * Checks how voice pack archives are unpacked, located and downloaded. The fixture keeps inputs
 * under "in" and unpacks to "out/dest" in a temporary home; archives are written on the spot,
 * extracted, and the resulting folder is compared as a sorted list of paths. The download tests
 * put a scripted HTTP server in front of the same steps: candidates are tried in order, the body
 * is fetched to a downloads folder, its digest is compared where one is given, and then it is
 * unpacked. Several tests therefore look at both the destination and the requests the server
 * received.
 */
#include "tts/packs/tts_archives.h"

#include <sys/stat.h>

#include <atomic>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "core/storage/storage_paths.h"
#include "models/file_digest.h"
#include "pack_fixture.h"
#include "settings/field/tts_model_store_path.h"
#include "settings/settings_copy.h"
#include "support/fake_http_server.h"
#include "support/temp_home.h"
#include "tts/packs/tts_archive_download.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;
using test::ArchiveEntry;
using Kind = ArchiveEntry::Kind;

class TtsArchives : public ::testing::Test {
protected:
    // The destination sits one level below "out", which holds nothing else. A file that escapes
    // through "../" would therefore show up in the tree of the parent folder.
    fs::path dest() const { return home.root() / "out" / "dest"; }
    fs::path archive(std::string_view name) const { return home.root() / "in" / name; }

    // The tree below the folder, as relative paths.
    static std::vector<std::string> tree(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            names.push_back(fs::relative(entry.path(), folder).string());
        }
        // Directory iteration has no defined order, so the names are sorted to make the
        // comparisons stable.
        std::sort(names.begin(), names.end());
        return names;
    }

    // A gzip tar of one file, as the server's body.
    std::string served_archive(std::string_view file, std::string_view text) {
        // The archive is written to disk and read back as bytes. The file is overwritten by the
        // next call, but the returned string is independent of it.
        const auto path = archive("served.tar.gz");
        test::write_archive(path, "gz", {{.name = std::string(file), .data = std::string(text)}});
        return test::read_file(path);
    }

    // The hash helper works on a file, so the body is written out first. The result is the digest
    // a correct download of this body must have.
    std::string digest_of(const std::string& body) {
        const auto path = home.root() / "digest-input";
        test::write_file(path, body);
        return *models::sha256_file_hex(path, 4096);
    }

    test::TempHome home;
};

TEST_F(TtsArchives, MirrorUrlJoinsBaseAndNameWithOneSlash) {
    // Trailing slashes of the base are dropped before the name is joined on, so "mirror///" still
    // gives "mirror/pack.tar.gz". The nullopt row stands for an unset variable, which selects the
    // public default address.
    const struct {
        std::optional<std::string_view> base;
        std::string_view url;
    } cases[] = {
        {"http://127.0.0.1:9/mirror///", "http://127.0.0.1:9/mirror/pack.tar.gz"},
        {"", "/pack.tar.gz"},
        {std::nullopt,
         "https://huggingface.co/Tavrolin/wim-dax-models/resolve/main/tts/releases/pack.tar.gz"},
    };
    for (const auto& c : cases) {
        if (c.base) {
            home.set_env("WIM_DAX_TTS_MODELS_BASE_URL", *c.base);
        } else {
            // The variable has to be removed explicitly, because the value set by an earlier row
            // would otherwise still be in the environment.
            home.unset_env("WIM_DAX_TTS_MODELS_BASE_URL");
        }
        EXPECT_EQ(tts_models_base_url("pack.tar.gz"), c.url);
    }
}

TEST_F(TtsArchives, TarExtractsFoldersAndFilesAndSkipsTheDotFolder) {
    // Both compressions must give the same tree. Folder "a" has no entry of its own and is created
    // for the file inside it, while the "./" entry adds nothing to the tree. The second round
    // unpacks over the result of the first.
    for (const auto* kind : {"gz", "bz2"}) {
        const auto path = archive(std::string("pack.tar.") + kind);
        test::write_archive(path, kind,
                            {{.name = "./", .kind = Kind::Folder},
                             {.name = "./a/b.txt", .data = "bee"},
                             {.name = "c", .data = "sea", .mode = 0755}});
        ASSERT_TRUE(extract_tts_archive(path, dest())) << kind;
        EXPECT_EQ(tree(dest()), (std::vector<std::string>{"a", "a/b.txt", "c"})) << kind;
        EXPECT_EQ(test::read_file(dest() / "a/b.txt"), "bee");
        // The owner's execute bit has to survive unpacking, or a program delivered in an archive
        // could not be started.
        EXPECT_EQ(fs::status(dest() / "c").permissions() & fs::perms::owner_exec,
                  fs::perms::owner_exec);
    }
}

TEST_F(TtsArchives, TarRefusesEntriesThatLeaveTheFolderKeepingWhatCameBefore) {
    // Paths that climb out, absolute paths and both kinds of link are refused. The hard link is
    // refused although its target is a file of the same archive.
    const struct {
        ArchiveEntry entry;
        std::string_view error;
    } cases[] = {
        {{.name = "../x", .data = "out"}, "TTS archive contains unsafe path: ../x"},
        {{.name = "/etc/x", .data = "out"}, "TTS archive contains unsafe path: /etc/x"},
        {{.name = "x", .kind = Kind::Symlink, .target = "/etc/passwd"},
         "TTS archive contains unsupported links."},
        {{.name = "x", .kind = Kind::Hardlink, .target = "first.txt"},
         "TTS archive contains unsupported links."},
    };
    for (const auto& c : cases) {
        const auto path = archive("bad.tar.gz");
        // The bad entry stands between two good ones. Entries are written as they are read, so the
        // first file is already on disk when the refusal comes, and the last one is not reached.
        // Nothing is rolled back.
        test::write_archive(path, "gz",
                            {{.name = "first.txt", .data = "kept"},
                             c.entry,
                             {.name = "after.txt", .data = "never"}});
        const auto extracted = extract_tts_archive(path, dest());
        ASSERT_FALSE(extracted) << c.entry.name;
        EXPECT_EQ(extracted.error(), c.error);
        EXPECT_EQ(tree(dest()), std::vector<std::string>{"first.txt"}) << c.entry.name;
        // Looking one level up shows that "../x" did not land beside the destination either.
        EXPECT_EQ(tree(dest().parent_path()), (std::vector<std::string>{"dest", "dest/first.txt"}));
    }
}

TEST_F(TtsArchives, ZipWritesFoldersAndUnixModes) {
    const auto path = archive("pack.zip");
    // Zip modes carry the Unix file type above the permission bits: 040755 is a folder and 0100755
    // a regular file.
    test::write_archive(path, "zip",
                        {{.name = "d/", .mode = 040755},
                         {.name = "d/run", .data = "#!/bin/sh\n", .mode = 0100755},
                         {.name = "plain.txt", .data = "text", .mode = 0100644}});
    ASSERT_TRUE(extract_tts_archive(path, dest()));
    EXPECT_EQ(tree(dest()), (std::vector<std::string>{"d", "d/run", "plain.txt"}));
    EXPECT_TRUE(fs::is_directory(dest() / "d"));
    struct stat info {};
    ASSERT_EQ(::stat((dest() / "d/run").c_str(), &info), 0);
    // The mask cuts off the file type, so that only the permissions are compared.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    EXPECT_EQ(test::read_file(dest() / "plain.txt"), "text");
}

TEST_F(TtsArchives, ZipRefusesLinksAndNamesOutsideItsRoot) {
    // A zip stores a symlink as an entry whose data is the target and whose mode has the link
    // type, here 0120777. The path rows give two different texts: an absolute name or a leading
    // ".." gets the zip message, while a ".." further inside gets the general one that
    // sanitize_tts_archive_path also uses.
    const struct {
        ArchiveEntry entry;
        std::string_view error;
    } cases[] = {
        {{.name = "link", .data = "/etc/passwd", .mode = 0120777},
         "TTS zip archive contains unsupported symlinks."},
        {{.name = "/abs.txt", .data = "x", .mode = 0100644},
         "TTS zip archive contains unsafe path: /abs.txt"},
        {{.name = "../up.txt", .data = "x", .mode = 0100644},
         "TTS zip archive contains unsafe path: ../up.txt"},
        {{.name = "a/../b.txt", .data = "x", .mode = 0100644},
         "TTS archive contains unsafe path: a/../b.txt"},
    };
    for (const auto& c : cases) {
        const auto path = archive("bad.zip");
        test::write_archive(path, "zip", {{.name = "first.txt", .data = "kept"}, c.entry});
        const auto extracted = extract_tts_archive(path, dest());
        ASSERT_FALSE(extracted) << c.entry.name;
        EXPECT_EQ(extracted.error(), c.error);
        // As with tar, the entry before the bad one stays on disk and nothing appears outside the
        // destination.
        EXPECT_EQ(tree(dest().parent_path()), (std::vector<std::string>{"dest", "dest/first.txt"}));
    }
}

TEST_F(TtsArchives, OnlyTheThreeEndingsAreReadAndCaseCounts) {
    // Both files are valid gzip tars, so the refusal rests on the name alone: ".tgz" is not known
    // and upper case does not match.
    for (const auto* name : {"pack.tgz", "pack.TAR.GZ"}) {
        const auto path = archive(name);
        test::write_archive(path, "gz", {{.name = "a", .data = "x"}});
        const auto extracted = extract_tts_archive(path, dest());
        ASSERT_FALSE(extracted) << name;
        EXPECT_EQ(extracted.error(), "Unsupported TTS archive format: " + path.string());
    }
    // A supported ending on a missing file gets past the format check and reports the system's
    // reason instead.
    const auto missing = extract_tts_archive(archive("gone.tar.gz"), dest());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Failed to open archive " + archive("gone.tar.gz").string() +
                                   ": No such file or directory");
}

TEST_F(TtsArchives, DestinationIsEmptiedFirst) {
    // A file from an earlier unpacking must not survive, or an old model could be mixed with the
    // new pack.
    test::write_file(dest() / "old" / "stale.onnx", "old");
    const auto path = archive("pack.tar.gz");
    test::write_archive(path, "gz", {{.name = "new.onnx", .data = "new"}});
    ASSERT_TRUE(extract_tts_archive(path, dest()));
    EXPECT_EQ(tree(dest()), std::vector<std::string>{"new.onnx"});
}

TEST_F(TtsArchives, WeightFilesAreSafetensorsOrNpzFilesOnly) {
    // The last part of the name decides, in lower case, and the entry must be a file: a folder
    // called "shard.safetensors" does not count. std::filesystem treats ".npz" as a name without
    // an extension, so that row is false.
    const struct {
        std::string_view name;
        bool folder;
        bool weights;
    } cases[] = {
        {"model.safetensors", false, true},
        {"voices.npz", false, true},
        {".npz", false, false},
        {"model.onnx", false, false},
        {"shard.safetensors", true, false},
        {"model.SAFETENSORS", false, false},
    };
    for (const auto& c : cases) {
        // Every row gets a folder of its own, so a weight file from one row cannot make a later
        // row true.
        const auto folder = home.root() / "weights" / c.name;
        if (c.folder) {
            fs::create_directories(folder / std::string(c.name));
        } else {
            test::write_file(folder / std::string(c.name), "w");
        }
        EXPECT_EQ(dir_has_weight_files(folder), c.weights) << c.name;
    }
    // A folder that does not exist is answered with false and not with an exception.
    EXPECT_FALSE(dir_has_weight_files(home.root() / "no-such-folder"));
}

TEST_F(TtsArchives, Qwen3PackSourcesAreListedInOrder) {
    // The resource folder and the model store are both pointed into the test's own folders, so the
    // expected paths can be spelled out in full.
    const auto resources = home.override_dir("WIM_DAX_RESOURCE_DIR");
    settings::SettingsCopy settings_copy;
    settings::AppSettings& settings = *settings_copy;
    settings::field::tts_model_store_path(settings) = (home.root() / "store").string();
    const auto store = home.root() / "store";
    // None of these packs is created, so the result is a list of places to look and not of files
    // found. The resource folder comes before the store, an archive before the unpacked folder of
    // the same name, and the "qwen3" subfolder of the store before the store itself.
    EXPECT_EQ(resource_qwen3_pack_source(settings, "qwen3-0.6b-base"),
              (std::vector<fs::path>{resources / "resources/tts-packs/qwen3/qwen3-0.6b-base.tar.gz",
                                     resources / "resources/tts-packs/qwen3/qwen3-0.6b-base",
                                     resources / "resources/tts/qwen3/qwen3-0.6b-base.tar.gz",
                                     resources / "resources/tts/qwen3/qwen3-0.6b-base",
                                     store / "qwen3/qwen3-0.6b-base.tar.gz",
                                     store / "qwen3/qwen3-0.6b-base",
                                     store / "qwen3-0.6b-base.tar.gz", store / "qwen3-0.6b-base"}));
}

TEST_F(TtsArchives, AUrlEndingInASlashIsStoredUnderTheDefaultName) {
    // The name is whatever follows the last slash, so a query string stays part of it.
    EXPECT_EQ(tts_download_file_name("http://127.0.0.1:9/a/b.tar.gz?x=1"), "b.tar.gz?x=1");
    test::FakeHttpServer server;
    // This address leaves no name after its last slash. Unpacking picks the format by the file's
    // ending, so the default name has to bring a supported one for the voice file to arrive.
    server.on("GET", "/releases/",
              test::ScriptedResponse{.content_type = "application/gzip",
                                     .body = served_archive("voice.onnx", "v")});
    // The empty braces after the address mean that no digest is given for this candidate.
    ASSERT_TRUE(download_tts_archive(nullptr, "pack", {{server.base_url() + "/releases/", {}}},
                                     dest(), {}));
    EXPECT_EQ(tree(dest()), std::vector<std::string>{"voice.onnx"});
    const auto downloads = *core::tts_models_dir() / "downloads";
    EXPECT_TRUE(tree(downloads).empty()) << "the archive is removed after unpacking";
}

TEST_F(TtsArchives, ProgramArchivesWithTheWrongDigestAreNeverUnpacked) {
    test::FakeHttpServer server;
    const auto body = served_archive("bin/run", "#!/bin/sh");
    server.on("GET", "/mirror/runtime.tar.gz", test::ScriptedResponse{.body = body});
    server.on("GET", "/upstream/runtime.tar.gz", test::ScriptedResponse{.body = body});
    // It has the 64 characters of a SHA-256 in hex but is not the digest of the served body.
    const std::string wrong(64, 'a');
    const std::vector<TtsDownloadCandidate> all_wrong{
        {server.base_url() + "/mirror/runtime.tar.gz", wrong},
        {server.base_url() + "/upstream/runtime.tar.gz", wrong}};
    const auto refused = download_tts_archive(nullptr, "runtime", all_wrong, dest(), {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), fmt::format("SHA-256 mismatch for runtime: expected {}, "
                                           "got {}.",
                                           wrong, digest_of(body)));
    // The request to the second address shows that a digest mismatch moves on to the next
    // candidate instead of ending the download.
    EXPECT_EQ(server.requests("GET", "/upstream/runtime.tar.gz").size(), 1u);
    // The destination does not even exist, so unpacking was not begun: the digest is compared
    // before the archive is opened.
    EXPECT_FALSE(fs::exists(dest()));

    // Both addresses serve the same bytes, so the difference to the first attempt is the expected
    // digest alone. The mirror is rejected and the upstream copy is unpacked.
    const std::vector<TtsDownloadCandidate> second_right{
        {server.base_url() + "/mirror/runtime.tar.gz", wrong},
        {server.base_url() + "/upstream/runtime.tar.gz", digest_of(body)}};
    ASSERT_TRUE(download_tts_archive(nullptr, "runtime", second_right, dest(), {}));
    EXPECT_EQ(test::read_file(dest() / "bin/run"), "#!/bin/sh");
}

TEST_F(TtsArchives, AFailedMirrorFallsBackButACorruptArchiveEndsTheDownload) {
    test::FakeHttpServer server;
    server.on("GET", "/mirror/pack.tar.gz", test::ScriptedResponse{.status = 404, .body = "no"});
    // The response is a success, so the failure shows up only when the body is read as an archive.
    server.on("GET", "/corrupt/pack.tar.gz", test::ScriptedResponse{.body = "not an archive"});
    server.on("GET", "/upstream/pack.tar.gz",
              test::ScriptedResponse{.body = served_archive("model.onnx", "m")});
    ASSERT_TRUE(download_tts_archive(nullptr, "pack",
                                     {{server.base_url() + "/mirror/pack.tar.gz", {}},
                                      {server.base_url() + "/upstream/pack.tar.gz", {}}},
                                     dest(), {}));
    EXPECT_EQ(tree(dest()), std::vector<std::string>{"model.onnx"});

    // The good upstream copy is offered as well, but a body that cannot be unpacked ends the
    // download without trying it.
    const auto corrupt = download_tts_archive(nullptr, "pack",
                                              {{server.base_url() + "/corrupt/pack.tar.gz", {}},
                                               {server.base_url() + "/upstream/pack.tar.gz", {}}},
                                              dest(), {});
    ASSERT_FALSE(corrupt);
    EXPECT_TRUE(corrupt.error().starts_with("Failed to read TTS archive entry: "))
        << corrupt.error();
    // The single request belongs to the first download above; the corrupt one added none.
    EXPECT_EQ(server.requests("GET", "/upstream/pack.tar.gz").size(), 1u);
}

TEST_F(TtsArchives, AnInterruptedDownloadResumesWithARange) {
    // The body must be longer than the 100 bytes sent at first. Deflate shrinks by about 1032 to 1
    // at best, so 200000 equal bytes still leave more than 190.
    const auto body = served_archive("model.onnx", std::string(200000, 'm'));
    test::FakeHttpServer server;
    std::atomic<int> calls{0};
    server.on("GET", "/pack.tar.gz", [&](const test::ReceivedRequest& request) {
        // The first answer announces the full length but carries 100 bytes, which the client sees
        // as a connection cut off midway.
        if (calls++ == 0) {
            return test::ScriptedResponse{.body = body.substr(0, 100),
                                          .declared_length = body.size()};
        }
        const auto range = request.header("Range");
        // Without a Range header the full body is sent, so a client that starts again would also
        // succeed. The header check at the end is what proves the resume.
        if (range.empty()) {
            return test::ScriptedResponse{.body = body};
        }
        // Skips the six characters of "bytes="; stoul then reads "100" and stops at the hyphen.
        const auto from = std::stoul(range.substr(6));
        // The last position in Content-Range is inclusive, hence size - 1: a body of 300 bytes
        // resumed at 100 is announced as "bytes 100-299/300".
        return test::ScriptedResponse{
            .status = 206,
            .body = body.substr(from),
            .headers = {{"Content-Range",
                         fmt::format("bytes {}-{}/{}", from, body.size() - 1, body.size())}}};
    });
    const std::vector<TtsDownloadCandidate> source{{server.base_url() + "/pack.tar.gz", {}}};
    // The failed call has to leave its 100 bytes on disk, since the second call takes its starting
    // point from them.
    ASSERT_FALSE(download_tts_archive(nullptr, "pack", source, dest(), {}));
    ASSERT_TRUE(download_tts_archive(nullptr, "pack", source, dest(), {}));
    const auto requests = server.requests("GET", "/pack.tar.gz");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].header("Range"), "bytes=100-");
    // The unpacked size shows that the two parts were joined without a gap or an overlap.
    EXPECT_EQ(fs::file_size(dest() / "model.onnx"), 200000u);
}

TEST_F(TtsArchives, ACancelBetweenCandidatesStopsBeforeTheNext) {
    test::FakeHttpServer server;
    auto cancel = models::make_cancel_flag();
    // The flag is raised while the first candidate is being answered. A 503 alone would lead on to
    // the next address, so the missing upstream request is the effect of the flag.
    server.on("GET", "/mirror/pack.tar.gz", [&](const test::ReceivedRequest&) {
        cancel->store(true);
        return test::ScriptedResponse{.status = 503, .body = "busy"};
    });
    const auto cancelled = download_tts_archive(nullptr, "pack",
                                                {{server.base_url() + "/mirror/pack.tar.gz", {}},
                                                 {server.base_url() + "/upstream/pack.tar.gz", {}}},
                                                dest(), cancel);
    ASSERT_FALSE(cancelled);
    // The cancellation is reported in place of the mirror's HTTP error.
    EXPECT_EQ(cancelled.error(), "Download cancelled.");
    EXPECT_TRUE(server.requests("GET", "/upstream/pack.tar.gz").empty());
    // With no candidates there is nothing to request, and the error is built from the label alone.
    const auto none = download_tts_archive(nullptr, "TTS pack 'Amy'", {}, dest(), {});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "Failed to download TTS pack 'Amy'.");
}

}  // namespace
}  // namespace wim_dax::tts
