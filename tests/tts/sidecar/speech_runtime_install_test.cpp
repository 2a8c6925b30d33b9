// Installing the local speech runtime: the packaged archive, the mirror's against its digest,
// the check that it knows every managed model, and one install at a time.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <fmt/core.h>

#include "models/file_digest.h"
#include "support/background_process.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"
#include "support/temp_home.h"
#include "tts/packs/speech_runtime_install.h"
#include "tts/runtime_location.h"
#include "tts/sidecar/stand_in_runtime.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;
using sidecar::testing::lay_out_stand_in_runtime;
using sidecar::testing::read_text;

// Installs the speech runtime into a temporary home from small archives packed on the spot, and
// checks where it came from. An archive may lie in the resource folder, be served by a local fake
// mirror, or both; leaving one model id out of its config.py makes it outdated. The number of
// requests the mirror got tells whether the packaged copy was enough, the mirror was asked, or the
// install gave up before asking. The mirror's address and the expected digest travel through
// environment variables, so they must be set before the install is called.
constexpr std::string_view kArchive = "speech-runtime-linux-x64.tar.gz";
constexpr std::string_view kNoVerified =
    "No verified Speech runtime is configured for this system.";
constexpr std::string_view kMissingWarning =
    "Installed Speech runtime is missing managed model support: xtts-v2";

// The stand-in's "runtime" folder packed under a top folder, the link-free form the installer
// accepts; `missing_id` is cut from its config.py.
fs::path pack_runtime(const fs::path& work, const fs::path& archive,
                      const std::string& missing_id = {}) {
    // The folder name comes from the archive's path, so a test that packs an outdated and a
    // complete runtime under one home gets two separate trees.
    const auto top = work / ("pack-" + std::to_string(std::hash<std::string>{}(archive.string())));
    lay_out_stand_in_runtime(top / "speech-runtime", missing_id);
    fs::create_directories(archive.parent_path());
    // Only the runtime subfolder is packed. The .venv beside it holds a symbolic link to the
    // system Python and would break the link-free form.
    const auto packed = test::run_process_split(
        {"tar", "-czf", archive.string(), "-C", top.string(), "speech-runtime/runtime"});
    EXPECT_EQ(packed.exit_code, 0) << packed.err;
    return archive;
}

std::string digest_of(const fs::path& file) {
    return *models::sha256_file_hex(file, 4096);
}

// The members depend on their order: the resource folder is made inside the home, and the packaged
// path is built from that folder. Declaring them in another order would use a member before it is
// constructed. Nothing is written at the packaged path until a test packs an archive there.
struct InstallHome {
    test::TempHome home;
    fs::path resources = home.override_dir("WIM_DAX_RESOURCE_DIR");
    fs::path packaged = resources / "resources" / "tts-runtime" / std::string(kArchive);
    test::FakeHttpServer mirror;

    InstallHome() { home.set_env("WIM_DAX_TTS_MODELS_BASE_URL", mirror.base_url()); }

    // The mirror serves this archive under the runtime's name, and its digest is the pinned one.
    void mirror_serves(const fs::path& archive, std::optional<std::string> digest = {}) {
        mirror.on(
            "GET", "/" + std::string(kArchive),
            test::ScriptedResponse{.content_type = "application/gzip", .body = read_text(archive)});
        // Without a digest given, the served file's own is used, so the download verifies; a test
        // passes another one to make it fail.
        home.set_env("WIM_DAX_SPEECH_RUNTIME_SHA256", digest.value_or(digest_of(archive)));
    }
    // Counts whatever request reaches the mirror, not just those for the archive, so zero means it
    // was never contacted.
    std::size_t downloads() const { return mirror.requests().size(); }
};

TEST(SpeechRuntimeInstall, PackagedArchiveInstalls) {
    InstallHome fixture;
    pack_runtime(fixture.home.root(), fixture.packaged);

    const auto root = ensure_speech_runtime_installed(nullptr);

    ASSERT_TRUE(root) << root.error();
    // Accepts both layouts, with config.py in the returned root or in its runtime folder.
    EXPECT_TRUE(fs::exists(*root / "config.py") || fs::exists(*root / "runtime" / "config.py"));
    EXPECT_TRUE(root->string().starts_with(speech_runtime_dir().string()));
    EXPECT_EQ(fixture.downloads(), 0u);
}

TEST(SpeechRuntimeInstall, OutdatedPackagedCopyIsReplacedByTheMirrors) {
    InstallHome fixture;
    pack_runtime(fixture.home.root(), fixture.packaged, "xtts-v2");
    fixture.mirror_serves(
        pack_runtime(fixture.home.root(), fixture.home.root() / "m" / "a.tar.gz"));
    // Capturing starts after the packing, so the count covers the install alone.
    test::LogCapture logs;

    const auto root = ensure_speech_runtime_installed(nullptr);

    ASSERT_TRUE(root) << root.error();
    // The warning shows that the packaged copy was tried and found lacking first; the single
    // request then shows that the mirror replaced it.
    EXPECT_EQ(logs.count(log::Level::Warn, kMissingWarning), 1u);
    EXPECT_TRUE(runtime_supports_managed_models(*root));
    EXPECT_EQ(fixture.downloads(), 1u);
}

TEST(SpeechRuntimeInstall, DownloadFailures) {
    struct Case {
        const char* name;
        bool mirror_complete;
        std::optional<std::string> digest;  // none: the archive's own
        bool no_digest;
        std::string expected_start;
        std::size_t downloads;
    };
    // The packaged copy is outdated in each case, which forces the install on to the mirror. The
    // counts tell how far it got: with no digest it stops before a request (0), while a wrong
    // digest or an outdated archive is noticed only after the download (1).
    for (const auto& c : {
             Case{"mirror outdated too", false, std::nullopt, false,
                  "Speech runtime download completed, but the runtime is missing managed model "
                  "support.",
                  1},
             Case{"no digest", true, std::nullopt, true, std::string(kNoVerified), 0},
             Case{"wrong digest", true, std::string(64, '0'), false, "SHA-256 mismatch for ", 1},
         }) {
        SCOPED_TRACE(c.name);
        InstallHome fixture;
        pack_runtime(fixture.home.root(), fixture.packaged, "xtts-v2");
        fixture.mirror_serves(
            pack_runtime(fixture.home.root(), fixture.home.root() / "m" / "a.tar.gz",
                         c.mirror_complete ? "" : "xtts-v2"),
            c.digest);
        // Must come after mirror_serves, which sets this same variable and would undo the change.
        if (c.no_digest) {
            fixture.home.set_env("WIM_DAX_SPEECH_RUNTIME_SHA256", "");
        }

        const auto root = ensure_speech_runtime_installed(nullptr);

        ASSERT_FALSE(root);
        EXPECT_TRUE(root.error().starts_with(c.expected_start)) << root.error();
        EXPECT_EQ(fixture.downloads(), c.downloads);
    }
}

TEST(SpeechRuntimeInstall, ManagedModelCheck) {
    test::TempHome home;
    const auto all_ids =
        read_text(lay_out_stand_in_runtime(home.root() / "kit") / "runtime" / "config.py");
    struct Case {
        const char* name;
        const char* app;
        std::string config;
        bool passes;
    };
    // Cuts the quoted entry and puts the bare id back in a comment. This case passes, so the check
    // looks for the id's text and does not parse the list.
    const std::string commented =
        std::regex_replace(all_ids, std::regex("\"xtts-v2\","), "") + "# also xtts-v2\n";
    for (const auto& c : {
             Case{"files in the root", "app.py", all_ids, true},
             Case{"files under runtime", "runtime/app.py", all_ids, true},
             Case{"an id in a comment counts", "app.py", commented, true},
             Case{"an id missing", "app.py",
                  std::regex_replace(all_ids, std::regex("\"xtts-v2\","), ""), false},
             Case{"no app.py", "", all_ids, false},
         }) {
        const auto root = home.root() / c.name;
        // For the case without app.py, root / "" is the root with a trailing separator, and its
        // parent_path is the root again. So config.py below still lands in the root and app.py is
        // the one thing absent.
        const auto app = root / c.app;
        fs::create_directories(root / "runtime");
        if (*c.app != '\0') {
            std::ofstream(app) << "";
        }
        // Written beside app.py in either layout, so the two files are never split between the
        // root and its runtime folder.
        std::ofstream(app.parent_path() / "config.py") << c.config;
        EXPECT_EQ(runtime_supports_managed_models(root), c.passes) << c.name;
    }
}

TEST(SpeechRuntimeInstall, DirectorySourceReplacesOldFilesAndMissingSourceFails) {
    test::TempHome home;
    const auto source = lay_out_stand_in_runtime(home.root() / "source");
    // Leaves the source with the runtime folder alone, without the link to the system Python.
    fs::remove_all(source / ".venv");
    const auto destination = home.root() / "dest";
    fs::create_directories(destination);
    std::ofstream(destination / "old.txt") << "old";

    // The old file shows that installing replaces the destination's contents rather than merging
    // into them.
    EXPECT_TRUE(install_bundled_runtime(source, destination, "Speech runtime"));
    EXPECT_FALSE(fs::exists(destination / "old.txt"));
    EXPECT_TRUE(fs::exists(destination / "runtime" / "app.py"));

    const auto missing = home.root() / "nowhere";
    const auto failed = install_bundled_runtime(missing, destination, "Speech runtime");
    ASSERT_FALSE(failed);
    // The message names the source path, not the destination.
    EXPECT_EQ(failed.error(),
              fmt::format("Speech runtime source could not be found at {}", missing.string()));
}

TEST(SpeechRuntimeInstall, TwoInstallsAtOnceFetchOnce) {
    InstallHome fixture;
    // No packaged archive is laid down here, so both threads depend on the mirror.
    fixture.mirror_serves(
        pack_runtime(fixture.home.root(), fixture.home.root() / "m" / "a.tar.gz"));
    // Each thread writes its own result, and the results are read only after both joins, so they
    // need no lock.
    std::expected<fs::path, std::string> first, second;

    std::thread a([&] { first = ensure_speech_runtime_installed(nullptr); });
    std::thread b([&] { second = ensure_speech_runtime_installed(nullptr); });
    a.join();
    b.join();

    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*first, *second);
    // One request for two successes: the later caller took over the first one's install instead of
    // fetching again.
    EXPECT_EQ(fixture.downloads(), 1u);
}

}  // namespace
}  // namespace wim_dax::tts
