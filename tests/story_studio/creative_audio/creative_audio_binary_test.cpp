// The creative-audio commands in the real wim_dax binary, called as the sound pages call them,
// against a fake model hub.
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "app/test_bridge/running_app_session.h"
#include "models/file_digest.h"
#include "models/tar_builder.h"
#include "support/fake_http_server.h"
#include "support/file_bytes.h"

namespace wim_dax::story_studio::creative_audio {
namespace {

namespace fs = std::filesystem;
using models::testing::TarEntry;
using nlohmann::json;

// Stands in for the real installer and creates empty weight files by name. The third argument goes
// into the name of one of them, so a run for one sound mode does not provide the file of the
// other.
constexpr const char* kInstallScript = R"(#!/bin/sh
mkdir -p models/mlx
for f in t5gemma_f16 same_s_decoder_f32 same_s_encoder_f32; do : > models/mlx/$f.npz; done
: > "models/mlx/dit_$3_f16.npz"
)";

// Serves a small runtime archive and its checksum from a fake hub, and gathers the progress events
// that the program sends. The tests differ in whether a digest is pinned in the environment.
class CreativeAudioBinary : public app::test_bridge::RunningAppSession {
protected:
    CreativeAudioBinary() {
        // The environment is set before start(), so the program is launched with it. hub_ is a
        // member and already exists when the constructor body runs, so its address is known.
        home_.set_env("WIM_DAX_HF_BASE_URL", hub_.base_url());
        // Tokens from the machine that runs the tests must not reach the program.
        home_.unset_env("HF_TOKEN");
        home_.unset_env("HUGGINGFACE_HUB_TOKEN");
        const fs::path archive = home_.root() / "hub-files" / "runtime.tar.gz";
        fs::create_directories(archive.parent_path());
        // install.sh is packed without the execute bit on purpose; the first test checks that it
        // is executable once installed.
        models::testing::write_tar_gz(
            archive,
            {{.path = "stable-audio-3-mlx/.venv/bin/python",
              .data = "#!/bin/sh\nexec /usr/bin/python3 \"$@\"\n",
              .mode = 0755},
             {.path = "stable-audio-3-mlx/scripts/sa3_mlx.py", .data = "print('sine')\n"},
             {.path = "stable-audio-3-mlx/install.sh", .data = kInstallScript, .mode = 0644}});
        // Computed from the finished archive, so the served checksum and the digest pinned by the
        // first test both match the bytes that are sent.
        digest_ = *models::sha256_file_hex(archive, 1 << 16);
        const std::string base = "/Tavrolin/wim-dax-creative-audio-runtime/resolve/main/";
        hub_.on("GET", base + "stable-audio-3-mlx-linux-x64.tar.gz",
                test::ScriptedResponse{.content_type = "application/octet-stream",
                                       .body = test::read_file(archive)});
        hub_.on("GET", base + "stable-audio-3-mlx-linux-x64.tar.gz.sha256",
                test::ScriptedResponse{.content_type = "text/plain", .body = digest_ + "\n"});
    }

    // Joins repeats that follow each other, as one phase may report progress many times:
    // preparing, downloading-runtime, downloading-runtime gives two entries. A phase that came
    // back later would show up again.
    std::vector<std::string> download_phases() const {
        std::vector<std::string> phases;
        for (const auto& event : events_) {
            if (event["event"] == "creative-audio-download-progress") {
                const std::string phase = event["payload"]["phase"];
                if (phases.empty() || phases.back() != phase) {
                    phases.push_back(phase);
                }
            }
        }
        return phases;
    }

    test::FakeHttpServer hub_;
    std::string digest_;
};

TEST_F(CreativeAudioBinary, DownloadsStableAudio3FromTheVerifiedRuntime) {
    // With the digest of the served archive pinned, the runtime passes the check and is installed.
    home_.set_env("WIM_DAX_SA3_RUNTIME_SHA256", digest_);
    start();
    const json catalog = invoke(1, "get_creative_audio_model_catalog");
    ASSERT_EQ(catalog["status"], "ok") << catalog.dump();
    ASSERT_EQ(catalog["data"]["models"].size(), 5u);
    for (const auto& model : catalog["data"]["models"]) {
        EXPECT_EQ(model["installed"], false) << model.dump();
        EXPECT_EQ(model["status_label"], "Download required");
    }
    // The program tells where it installs, so the path is not built a second time here.
    const fs::path root = catalog["data"]["install_root"].get<std::string>();

    const json downloaded =
        invoke(2, "download_creative_audio_model", {{"modelId", "stable-audio-3-small-sfx"}});
    ASSERT_EQ(downloaded["status"], "ok") << downloaded.dump() << app_->output();
    EXPECT_EQ(downloaded["data"]["status_label"], "Ready");
    EXPECT_EQ(downloaded["data"]["selected"], true);
    EXPECT_EQ(download_phases(),
              (std::vector<std::string>{"preparing", "downloading-runtime", "installing-runtime",
                                        "downloading-weights", "complete"}));
    std::size_t progress = 0;
    // Reads the raw texts with ordered_json, because plain json sorts its keys and would hide the
    // order in which they were sent.
    for (const auto& text : event_texts_) {
        const auto event = nlohmann::ordered_json::parse(text);
        if (event["event"] != "creative-audio-download-progress") {
            continue;
        }
        ++progress;
        std::vector<std::string> keys;
        for (const auto& [key, value] : event["payload"].items()) {
            keys.push_back(key);
        }
        EXPECT_EQ(keys, (std::vector<std::string>{"model_id", "phase", "percentage", "error"}))
            << text;
    }
    // Five phases were seen, so there are at least five events; a phase may send more.
    EXPECT_GE(progress, 5u);
    struct stat info {};
    ASSERT_EQ(::stat((root / "runtime/stable-audio-3-mlx/install.sh").c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type. The archive had 0644, so the
    // execute bits were added during the installation.
    EXPECT_EQ(info.st_mode & 07777, 0755u);

    const json status = invoke(3, "get_stable_audio3_status");
    ASSERT_EQ(status["status"], "ok") << status.dump();
    // Only the sfx weights were prepared, so music stays not ready although both modes share the
    // runtime.
    EXPECT_EQ(status["data"]["sfx_ready"], true);
    EXPECT_EQ(status["data"]["music_ready"], false);
    EXPECT_EQ(status["data"]["message"],
              "Stable Audio 3 runtime is installed. Prepare the selected sound mode to download "
              "its weights.");
    // The finished download is no longer listed as active.
    EXPECT_EQ(invoke(4, "get_active_creative_audio_downloads")["data"], json::array());
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

TEST_F(CreativeAudioBinary, WithoutAPinnedDigestNothingIsFetched) {
    // Removed explicitly, since the machine that runs the tests may have it set.
    home_.unset_env("WIM_DAX_SA3_RUNTIME_SHA256");
    start();
    const json refused =
        invoke(1, "download_creative_audio_model", {{"modelId", "stable-audio-3-small-music"}});
    EXPECT_EQ(refused["error"], "No verified Stable Audio 3 runtime is configured for this system.")
        << refused.dump();
    // The hub could have served both the archive and its checksum file, yet neither was asked for.
    // The refusal comes before any request, and a checksum offered by the hub does not replace the
    // pinned one.
    EXPECT_TRUE(hub_.requests().empty());
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

}  // namespace
}  // namespace wim_dax::story_studio::creative_audio
