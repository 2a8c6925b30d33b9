/*
 * Takes the Stable Audio 3 runtime through its whole life against a scripted hub: status,
 * checksum, download, unpacking, installer, repair and replacement. A test first serves an archive
 * and pins its digest in an environment variable, then calls a command or
 * ensure_stable_audio3_runtime. The published checksum has to match the pin before the archive is
 * fetched, and the archive has to match it before it becomes the runtime folder. The installer
 * then fetches the weights for the chosen mode. The pin has to be set before the call, since
 * without one the preparation is refused.
 */
#include "story_studio/creative_audio/stable_audio3_runtime.h"

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <future>

#include "creative_audio_fixture.h"
#include "story_studio/creative_audio/creative_audio_runtime_archive.h"

namespace wim_dax::story_studio::creative_audio::testing {
namespace {

using nlohmann::json;
using Phases = std::vector<std::string>;
using Kind = TarEntry::Kind;

// The error text, or "" for a success.
template <typename T>
std::string error_of(const std::expected<T, std::string>& result) {
    return result ? std::string() : result.error();
}

// Counting requests for this exact path counts archive fetches alone, because the checksum file
// has its own path ending in .sha256.
constexpr const char* kArchivePath =
    "/Tavrolin/wim-dax-creative-audio-runtime/resolve/main/stable-audio-3-mlx-linux-x64.tar.gz";

class StableAudio3Preparation : public CreativeAudioTest {
protected:
    // Serves the stand-in runtime and pins its digest.
    void publish_runtime(std::vector<TarEntry> entries = stable_audio3_entries()) {
        // serve_runtime returns the digest of the archive it serves, so pin and archive agree
        // here. Tests of a missing or wrong pin call serve_runtime themselves and leave the
        // variable unset or set it to something else.
        home_.set_env("WIM_DAX_SA3_RUNTIME_SHA256", serve_runtime(entries));
    }
    nlohmann::ordered_json status() { return ok("get_stable_audio3_status"); }
    json prepare(const char* mode) {
        return ok("prepare_stable_audio3", {{"request", {{"mode", mode}}}});
    }
    fs::path downloads() const { return creative_root() / "downloads"; }
};

TEST_F(StableAudio3Preparation, StatusFollowsWhatIsOnDisk) {
    const auto empty = status();
    EXPECT_EQ(empty.dump(), nlohmann::ordered_json({{"installed", false},
                                                    {"sfx_ready", false},
                                                    {"ambience_ready", false},
                                                    {"music_ready", false},
                                                    {"runtime_path", runtime_dir().string()},
                                                    {"message",
                                                     "Stable Audio 3 MLX runtime is not installed. "
                                                     "Prepare it from Sound Design before "
                                                     "generating sounds."}})
                                .dump());
    publish_runtime();
    const auto ambience = prepare("ambience");
    // Ambience has no weights of its own and asks for sm-sfx, which is why this one preparation
    // makes both sfx_ready and ambience_ready true and leaves music_ready false.
    EXPECT_EQ(wim_dax::test::read_file(runtime_dir() / "install-args.txt"),
              "-y --download sm-sfx\n");
    EXPECT_EQ(ambience["sfx_ready"], true);
    EXPECT_EQ(ambience["ambience_ready"], true);
    EXPECT_EQ(ambience["music_ready"], false);
    EXPECT_EQ(
        ambience["message"],
        "Stable Audio 3 runtime is installed. Prepare the selected sound mode to download its "
        "weights.");
    EXPECT_EQ(folded_phases("stable-audio-3-small-music"),
              (Phases{"downloading-runtime", "installing-runtime"}))
        << "a preparation's runtime events carry the music id";
    const auto requests = hub_.requests().size();
    // The request is wrapped in an array here, a form the command accepts besides the plain object
    // that prepare() sends.
    const auto music =
        ok("prepare_stable_audio3", {{"request", json::array({{{"mode", "music"}}})}});
    EXPECT_EQ(music["message"], "Stable Audio 3 is ready for SFX, ambience, and music generation.");
    EXPECT_EQ(hub_.requests().size(), requests) << "a complete runtime is not fetched again";
    EXPECT_EQ(wim_dax::test::read_file(runtime_dir() / "install-env.txt"), "")
        << "no token, no token variables";
}

TEST_F(StableAudio3Preparation, UnsupportedModesAndMissingPinFailBeforeAnyRequest) {
    for (const char* mode : {"song", "composition"}) {
        const auto refused = call("prepare_stable_audio3", {{"request", {{"mode", mode}}}});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "Stable Audio 3 does not support this Studio mode.");
    }
    // The returned digest is dropped on purpose, so an archive is on offer but no pin is set. The
    // refusal comes before even the checksum file is requested.
    serve_runtime(stable_audio3_entries());
    const auto unpinned = call("prepare_stable_audio3", {{"request", {{"mode", "sfx"}}}});
    ASSERT_FALSE(unpinned);
    EXPECT_EQ(unpinned.error(),
              "No verified Stable Audio 3 runtime is configured for this system.");
    EXPECT_TRUE(hub_.requests().empty());

    // A well-formed digest that differs from the published one. It gets past the check for a
    // missing pin and fails at the comparison, still before the archive is requested or a folder
    // is created.
    home_.set_env("WIM_DAX_SA3_RUNTIME_SHA256", std::string(64, 'a'));
    const auto other = call("prepare_stable_audio3", {{"request", {{"mode", "sfx"}}}});
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error(),
              "Stable Audio 3 runtime checksum does not match the verified digest of this build.");
    EXPECT_TRUE(hub_.requests("GET", kArchivePath).empty());
    EXPECT_FALSE(fs::exists(downloads()));
    EXPECT_FALSE(fs::exists(runtime_dir()));
}

TEST_F(StableAudio3Preparation, InstallerTokenFailureAndCancel) {
    publish_runtime();
    // Set before the preparation so that the installer has a token to pass on; the check below
    // expects the same value under both variable names.
    services_.hugging_face_token = [] { return std::optional<std::string>("hf_secret"); };
    prepare("sfx");
    EXPECT_EQ(wim_dax::test::read_file(runtime_dir() / "install-env.txt"),
              "HF_TOKEN=hf_secret\nHUGGINGFACE_HUB_TOKEN=hf_secret\n");

    // The preparation above left a complete runtime in place, so this failure comes from the
    // installer step alone.
    home_.set_env("SA3_STAND_IN", "fail");
    const auto failed = call("prepare_stable_audio3", {{"request", {{"mode", "music"}}}});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(),
              "Stable Audio 3 installer failed: weights server said no second line");

    // Cancelled while the installer's own download runs: both end at once.
    home_.set_env("SA3_STAND_IN", "sleep");
    const fs::path download_pid = runtime_dir() / "download.pid";
    const auto median = wim_dax::test::median_of_three("cancel times", [&] {
        // Without this, the second and third rounds would read the pid of a download that has
        // already ended.
        fs::remove(download_pid);
        const auto cancel = models::make_cancel_flag();
        // Calls the installer step directly, because the test needs to hold the cancel flag, which
        // the command does not take as an argument.
        auto running = std::async(std::launch::async, [&] {
            return run_stable_audio3_installer(services_, StorySoundMode::Music, cancel);
        });
        EXPECT_TRUE(wait_until([&] {
            return fs::exists(download_pid) &&
                   wim_dax::test::read_file(download_pid).ends_with("\n");
        }));
        const std::string download = wim_dax::test::read_file(download_pid);
        const auto took = time_cancel(cancel, running, "Download cancelled.");
        // Gone, or a zombie left for whoever reaps orphans here.
        const auto ended = [&] {
            const fs::path stat =
                fs::path("/proc") / download.substr(0, download.size() - 1) / "stat";
            // The stat line reads like "123 (sleep) Z 1 ...", so ") Z " matches the state right
            // after the process name. The download is the installer's child and not the runner's,
            // so the runner cannot reap it, and a zombie counts as ended.
            return !fs::exists(stat) ||
                   wim_dax::test::read_file(stat).find(") Z ") != std::string::npos;
        };
        // Waits instead of checking once, since the download may disappear slightly later than the
        // runner returns.
        EXPECT_TRUE(wait_until(ended)) << "the installer's download outlived it";
        return took;
    });
    EXPECT_LT(median, std::chrono::seconds(3)) << "a hang guard: the download sleeps a minute";
}

TEST_F(StableAudio3Preparation, DownloadRepairsARuntimeThatLostItsPython) {
    publish_runtime();
    ok("download_creative_audio_model", {{"modelId", "stable-audio-3-small-sfx"}});
    EXPECT_EQ(folded_phases("stable-audio-3-small-sfx"),
              (Phases{"preparing", "downloading-runtime", "installing-runtime",
                      "downloading-weights", "complete"}));
    // Success has to leave no working files behind: no archive, no partial file, no staging folder
    // and none of the folder used for flattening.
    EXPECT_FALSE(fs::exists(downloads() / "stable-audio-3-mlx-linux-x64.tar.gz"));
    EXPECT_FALSE(fs::exists(downloads() / "stable-audio-3-mlx-linux-x64.tar.gz.partial"));
    EXPECT_FALSE(fs::exists(creative_root() / "runtime/.staging-stable-audio-3-mlx"));
    EXPECT_FALSE(fs::exists(creative_root() / "runtime/.flattening-.staging-stable-audio-3-mlx"));
    EXPECT_EQ(fs::status(runtime_dir() / "sa3").permissions() & fs::perms::mask,
              static_cast<fs::perms>(0755));

    // Everything else stays in place, so this shows that a runtime without its Python counts as
    // incomplete and is fetched again, with the same phases as a first download.
    fs::remove(runtime_dir() / ".venv/bin/python");
    // Drops the events of the first download; otherwise the list below would hold both runs.
    events_.clear();
    const auto repaired =
        ok("download_creative_audio_model", {{"modelId", "stable-audio-3-small-sfx"}});
    EXPECT_EQ(repaired["status_label"], "Ready");
    EXPECT_EQ(folded_phases("stable-audio-3-small-sfx"),
              (Phases{"preparing", "downloading-runtime", "installing-runtime",
                      "downloading-weights", "complete"}));
    EXPECT_TRUE(stable_audio3_runtime_complete(runtime_dir()));
}

TEST_F(StableAudio3Preparation, APreparationAndADownloadAtOnceFetchTheArchiveOnce) {
    publish_runtime();
    // The two calls need the same runtime but different weights, music here and sound effects
    // below, so they compete for the archive only.
    auto preparing = std::async(std::launch::async, [&] {
        return call("prepare_stable_audio3", {{"request", {{"mode", "music"}}}});
    });
    auto downloading = std::async(std::launch::async, [&] {
        return call("download_creative_audio_model", {{"modelId", "stable-audio-3-small-sfx"}});
    });
    const auto prepared = preparing.get();
    const auto downloaded = downloading.get();
    ASSERT_TRUE(prepared) << prepared.error();
    ASSERT_TRUE(downloaded) << downloaded.error();
    // A single fetch means that one call waited for the other and then used its runtime. The
    // status message below also needs both sets of weights, so neither call may have lost its own.
    EXPECT_EQ(hub_.requests("GET", kArchivePath).size(), 1u);
    EXPECT_TRUE(stable_audio3_runtime_complete(runtime_dir()));
    EXPECT_EQ(status()["message"],
              "Stable Audio 3 is ready for SFX, ambience, and music generation.");
}

class CreativeAudioRuntimeArchive : public StableAudio3Preparation {
protected:
    // Installs `entries` as the runtime; the error text, or "" on success.
    std::string install(const std::vector<TarEntry>& entries) {
        publish_runtime(entries);
        // Stops at the runtime and never runs the installer, so an error here comes from the
        // checksum, the download, the unpacking or the completeness check.
        const auto result = ensure_stable_audio3_runtime(services_, "stable-audio-3-small-sfx",
                                                         models::make_cancel_flag());
        return result ? std::string() : result.error();
    }
};

TEST_F(CreativeAudioRuntimeArchive, ChecksumFilesAreReadStrictly) {
    const std::string upper(64, 'A');
    // The digest may be in capitals and followed by the file name; it comes back in lower case,
    // ready to be compared.
    EXPECT_EQ(parse_runtime_checksum("a.tar.gz", upper + "  a.tar.gz\n"), std::string(64, 'a'));
    // In turn: a prefix before the digest, one digit too few, an empty file, and the right length
    // with a letter that is not hexadecimal.
    for (const std::string body : {"sha256:" + std::string(64, 'a'), std::string(63, 'a'),
                                   std::string(), std::string(64, 'g')}) {
        EXPECT_EQ(error_of(parse_runtime_checksum("a.tar.gz", body)),
                  "a.tar.gz checksum file did not contain a valid SHA-256 digest.")
            << body;
    }
    hub_.on("GET",
            "/Tavrolin/wim-dax-creative-audio-runtime/resolve/main/"
            "stable-audio-3-mlx-linux-x64.tar.gz.sha256",
            wim_dax::test::ScriptedResponse{.status = 404});
    // A pin of the right form rules out the refusal for a missing one, so the error has to come
    // from the 404 on the checksum file.
    home_.set_env("WIM_DAX_SA3_RUNTIME_SHA256", std::string(64, 'a'));
    const auto missing = ensure_stable_audio3_runtime(services_, "stable-audio-3-small-sfx",
                                                      models::make_cancel_flag());
    EXPECT_EQ(error_of(missing),
              "Failed to download stable-audio-3-mlx-linux-x64.tar.gz checksum from Hugging Face: "
              "HTTP 404");
    EXPECT_FALSE(fs::exists(downloads()));
}

TEST_F(CreativeAudioRuntimeArchive, LayoutsAndRefusals) {
    const std::string unsafe = "Creative audio runtime archive contains unsafe path: ";
    const std::string links =
        "Creative audio runtime archive contains links, which are not supported.";
    // Appends the extra entries to a complete runtime, so what a case refuses or lays out
    // differently is due to those entries alone.
    auto with = [](std::vector<TarEntry> extra, std::string top = "stable-audio-3-mlx/") {
        auto entries = stable_audio3_entries(std::move(top));
        entries.insert(entries.end(), extra.begin(), extra.end());
        return entries;
    };
    // A single top folder is stripped, so its install.sh lands directly in the runtime folder, and
    // macOS litter does not count as a second one. Any other entry at the top keeps the layout as
    // it is, which puts the file at stable-audio-3-mlx/install.sh. A null `present` marks an
    // archive that must be refused.
    const struct {
        const char* name;
        std::vector<TarEntry> entries;
        std::string error;
        const char* present;  // relative to the runtime folder, after success
    } cases[] = {
        {"one top folder", stable_audio3_entries(), "", "install.sh"},
        {"beside litter",
         with({{.path = "__MACOSX/stable-audio-3-mlx/._install.sh", .data = "x"},
               {.path = "._stable-audio-3-mlx", .data = "x"},
               {.path = ".DS_Store", .data = "x"}}),
         "", "install.sh"},
        {"no top folder", stable_audio3_entries(""), "", "install.sh"},
        {"current-folder prefix", stable_audio3_entries("./"), "", "scripts/sa3_mlx.py"},
        {"two top folders", with({{.path = "other/readme.txt", .data = "x"}}), "",
         "stable-audio-3-mlx/install.sh"},
        {"top-level file", with({{.path = "README", .data = "x"}}), "",
         "stable-audio-3-mlx/install.sh"},
        {"parent prefix", with({{.path = "../x", .data = "x"}}), unsafe + "../x", nullptr},
        {"absolute", with({{.path = "/abs", .data = "x"}}), unsafe + "/abs", nullptr},
        {"parent inside", with({{.path = "a/../b", .data = "x"}}), unsafe + "a/../b", nullptr},
        {"symbolic link", with({{.path = "l", .kind = Kind::Symlink, .target = "/etc/passwd"}}),
         links, nullptr},
        {"hard link",
         with({{.path = "h", .kind = Kind::Hardlink, .target = "stable-audio-3-mlx/sa3"}}), links,
         nullptr},
        {"fifo", with({{.path = "pipe", .kind = Kind::Fifo}}),
         "Failed to extract runtime archive: pipe", nullptr},
    };
    for (const auto& c : cases) {
        // A complete runtime left by the previous case would be kept, and the next archive would
        // never be tried.
        fs::remove_all(creative_root());
        const auto error = install(c.entries);
        if (c.present == nullptr) {
            // Compares only the beginning, so an error may carry further detail after the expected
            // text. An error shorter than expected still fails.
            EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.name;
            EXPECT_FALSE(fs::exists(runtime_dir())) << c.name;
            continue;
        }
        const bool complete = std::string(c.present) == "install.sh" ||
                              std::string(c.present) == "scripts/sa3_mlx.py";
        if (complete) {
            EXPECT_EQ(error, "") << c.name;
        } else {
            // The incomplete runtime is reported but not removed, so the check for `present` below
            // holds for these cases as well.
            EXPECT_EQ(error,
                      "Stable Audio 3 runtime download completed, but the runtime entrypoint or "
                      "Python environment is missing.")
                << c.name << ": kept as it is, so nothing is where it should be";
        }
        EXPECT_TRUE(fs::exists(runtime_dir() / c.present)) << c.name;
        EXPECT_FALSE(fs::exists(runtime_dir() / "__MACOSX")) << c.name;
        EXPECT_FALSE(fs::exists(creative_root() / "runtime/.staging-stable-audio-3-mlx")) << c.name;
    }
}

TEST_F(CreativeAudioRuntimeArchive, ResumesPartialsAndRefusesAWrongArchive) {
    const auto digest = serve_runtime(stable_audio3_entries());
    const auto body = wim_dax::test::read_file(home_.root() / "hub-files" / "sa3.tar.gz");
    // Replaces the handler set up by serve_runtime with one that answers range requests. It
    // captures `body` by reference, so `body` has to stay alive while the hub may still call it.
    hub_.on("GET", kArchivePath, [&](const wim_dax::test::ReceivedRequest& request) {
        const auto range = request.header("Range");
        if (range.empty()) {
            return wim_dax::test::ScriptedResponse{.content_type = "application/octet-stream",
                                                   .body = body};
        }
        // For "bytes=10-", skipping six characters leaves "10-", and stoul stops at the dash,
        // giving 10. A body of 100 bytes would then be answered with "bytes 10-99/100".
        const std::size_t from = std::stoul(range.substr(6));
        return wim_dax::test::ScriptedResponse{
            .status = 206,
            .content_type = "application/octet-stream",
            .body = body.substr(from),
            .headers = {{"Content-Range",
                         fmt::format("bytes {}-{}/{}", from, body.size() - 1, body.size())}}};
    });
    home_.set_env("WIM_DAX_SA3_RUNTIME_SHA256", digest);
    // These are the true first ten bytes, so the digest of the joined file can match only if the
    // rest is appended at exactly the right place.
    wim_dax::test::write_file(downloads() / "stable-audio-3-mlx-linux-x64.tar.gz.partial",
                              body.substr(0, 10));
    // A finished-looking archive with the wrong content must not be used in place of a download;
    // the single ranged request below shows that it was not.
    wim_dax::test::write_file(downloads() / "stable-audio-3-mlx-linux-x64.tar.gz", "stale");
    ASSERT_TRUE(ensure_stable_audio3_runtime(services_, "stable-audio-3-small-sfx",
                                             models::make_cancel_flag()));
    const auto archive_requests = hub_.requests("GET", kArchivePath);
    ASSERT_EQ(archive_requests.size(), 1u);
    EXPECT_EQ(archive_requests[0].header("Range"), "bytes=10-");
    EXPECT_FALSE(fs::exists(downloads() / "stable-audio-3-mlx-linux-x64.tar.gz"));
    const auto artifact = events_.payloads("artifact-download-progress");
    ASSERT_FALSE(artifact.empty());
    EXPECT_EQ(artifact.front()["domain"], "creative_audio_runtime");

    // With the runtime still in place, the next call would succeed without downloading anything.
    fs::remove_all(runtime_dir());
    hub_.on("GET", kArchivePath,
            wim_dax::test::ScriptedResponse{.content_type = "application/octet-stream",
                                            .body = "not the archive"});
    // The checksum file and the pin still agree on the old digest, so the bad body is noticed only
    // after it has been downloaded, and it must not be unpacked into the runtime folder.
    const auto wrong = ensure_stable_audio3_runtime(services_, "stable-audio-3-small-sfx",
                                                    models::make_cancel_flag());
    EXPECT_TRUE(error_of(wrong).starts_with("SHA-256 mismatch for")) << error_of(wrong);
    EXPECT_FALSE(fs::exists(runtime_dir()));
}

TEST_F(CreativeAudioRuntimeArchive, AFailedReplacementKeepsTheOldRuntime) {
    publish_runtime();
    ASSERT_TRUE(ensure_stable_audio3_runtime(services_, "stable-audio-3-small-sfx",
                                             models::make_cancel_flag()));
    const fs::path missing = creative_root() / "runtime/.staging-gone";
    // The new folder does not exist, so putting it in place has to fail. The checks below want the
    // old runtime complete under its usual name, with no .replaced- folder left beside it.
    const auto failed = replace_creative_audio_runtime(missing, runtime_dir());
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("Failed to install creative audio runtime: "))
        << failed.error();
    EXPECT_TRUE(stable_audio3_runtime_complete(runtime_dir())) << "the old runtime is back";
    EXPECT_FALSE(fs::exists(creative_root() / "runtime/.replaced-stable-audio-3-mlx"));
    EXPECT_EQ(ok("get_stable_audio3_status")["installed"], true);
}

}  // namespace
}  // namespace wim_dax::story_studio::creative_audio::testing
