#pragma once

// The creative-audio tests' application: a temporary home with real settings, recorded events,
// the commands behind the router, a fake model hub on 127.0.0.1 and a resource folder holding
// a stand-in speech runtime archive and generation script.

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "commands/setting_commands_fixture.h"
#include "core/storage/storage_paths.h"
#include "models/file_digest.h"
#include "models/tar_builder.h"
#include "story_studio/creative_audio/creative_audio_commands.h"
#include "support/eventually.h"
#include "support/fake_http_server.h"
#include "support/median_time.h"

namespace wim_dax::story_studio::creative_audio::testing {

namespace fs = std::filesystem;
using models::testing::TarEntry;

inline constexpr const char* kPythonWrapper = "#!/bin/sh\nexec /usr/bin/python3 \"$@\"\n";

// Records its arguments and token variables, fails or sleeps when SA3_STAND_IN says so (in a
// program of its own that holds its output, as a download would), and writes the four weight
// files of its mode.
inline constexpr const char* kInstallScript = R"(#!/bin/sh
echo "$@" > install-args.txt
env | grep -E '^(HF_TOKEN|HUGGINGFACE_HUB_TOKEN)=' | sort > install-env.txt
case "$SA3_STAND_IN" in
  fail) echo "weights server said no" >&2; echo "second line" >&2; exit 3;;
  sleep) sleep 60 & echo $! > download.pid; wait;;
esac
mkdir -p models/mlx
for f in t5gemma_f16 same_s_decoder_f32 same_s_encoder_f32; do : > models/mlx/$f.npz; done
: > "models/mlx/dit_$3_f16.npz"
)";

inline constexpr const char* kSineScript = R"(import argparse, math, struct, wave
p = argparse.ArgumentParser()
for name in ("--prompt", "--dit", "--decoder", "--seconds", "--steps", "--cfg", "--seed", "--out"):
    p.add_argument(name)
a = p.parse_args()
rate = 8000
with wave.open(a.out, "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate)
    w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(i / 10)))
                           for i in range(rate * int(a.seconds))))
)";

// The Stable Audio 3 runtime as it is published: one top folder.
inline std::vector<TarEntry> stable_audio3_entries(std::string top = "stable-audio-3-mlx/") {
    return {{.path = top + ".venv/bin/python", .data = kPythonWrapper, .mode = 0755},
            {.path = top + "scripts/sa3_mlx.py", .data = kSineScript},
            {.path = top + "install.sh", .data = kInstallScript, .mode = 0644},
            {.path = top + "sa3", .data = "#!/bin/sh\n", .mode = 0644}};
}

class CreativeAudioTest : public commands::test::SettingCommandsTest {
protected:
    CreativeAudioTest() {
        home_.set_env("WIM_DAX_HF_BASE_URL", hub_.base_url());
        home_.set_env("WIM_DAX_RESOURCE_DIR", resources_.string());
        home_.unset_env("HF_TOKEN");
        home_.unset_env("HUGGINGFACE_HUB_TOKEN");
        home_.unset_env("WIM_DAX_SA3_RUNTIME_SHA256");
        fs::create_directories(resources_ / "resources/tts-runtime");
        models::testing::write_tar_gz(
            resources_ / "resources/tts-runtime/speech-runtime-linux-x64.tar.gz",
            {{.path = "speech-runtime/.venv/bin/python", .data = kPythonWrapper, .mode = 0755}});
        wim_dax::test::write_file(resources_ / "resources/python/creative_audio_hf_generate.py",
                                  "print('stand-in')\n");
        EXPECT_TRUE(register_creative_audio_commands(dispatcher_, services_));
    }

    static fs::path creative_root() { return *core::creative_audio_models_dir(); }
    static fs::path runtime_dir() { return creative_root() / "runtime/stable-audio-3-mlx"; }

    // A Hugging Face repository: its listing and each file under "/{repo}/resolve/main/".
    void serve_repo(const std::string& repo, const std::vector<std::string>& listed,
                    const std::vector<std::string>& served) {
        std::string siblings;
        for (const auto& file : listed) {
            siblings += (siblings.empty() ? "" : ",") + std::string(R"({"rfilename":")") + file +
                        R"(","size":4})";
        }
        hub_.on("GET", "/api/models/" + repo,
                wim_dax::test::ScriptedResponse{.body = R"({"id":")" + repo + R"(","siblings":[)" +
                                                        siblings + "]}"});
        for (const auto& file : served) {
            hub_.on("GET", "/" + repo + "/resolve/main/" + file,
                    wim_dax::test::ScriptedResponse{.content_type = "application/octet-stream",
                                                    .body = "data"});
        }
    }

    // Builds the runtime archive, serves it with its checksum file and returns its digest.
    // A `held` archive keeps its answer open after the last byte until the hub's stalls are
    // released.
    std::string serve_runtime(const std::vector<TarEntry>& entries, std::string checksum = {},
                              bool held = false) {
        const fs::path archive = home_.root() / "hub-files" / "sa3.tar.gz";
        fs::create_directories(archive.parent_path());
        models::testing::write_tar_gz(archive, entries);
        const auto digest = *models::sha256_file_hex(archive, 1 << 16);
        const std::string base = "/Tavrolin/wim-dax-creative-audio-runtime/resolve/main/";
        const std::string bytes = wim_dax::test::read_file(archive);
        hub_.on("GET", base + "stable-audio-3-mlx-linux-x64.tar.gz",
                held ? wim_dax::test::ScriptedResponse{.content_type = "application/octet-stream",
                                                       .chunks = {bytes},
                                                       .stall = true}
                     : wim_dax::test::ScriptedResponse{.content_type = "application/octet-stream",
                                                       .body = bytes});
        hub_.on("GET", base + "stable-audio-3-mlx-linux-x64.tar.gz.sha256",
                wim_dax::test::ScriptedResponse{
                    .content_type = "text/plain",
                    .body = checksum.empty() ? digest + "  stable-audio-3-mlx-linux-x64.tar.gz\n"
                                             : checksum});
        return digest;
    }

    std::vector<std::string> phases(const std::string& model_id) const {
        std::vector<std::string> list;
        for (const auto& payload : events_.payloads("creative-audio-download-progress")) {
            if (payload["model_id"] == model_id) {
                list.push_back(payload["phase"]);
            }
        }
        return list;
    }

    // The phases with repeated progress reports folded into one.
    std::vector<std::string> folded_phases(const std::string& model_id) const {
        auto list = phases(model_id);
        list.erase(std::unique(list.begin(), list.end()), list.end());
        return list;
    }

    // A download that fails with `error`.
    void refused_download(const std::string& id, const std::string& error) {
        const auto result = call("download_creative_audio_model", {{"modelId", id}});
        ASSERT_FALSE(result) << id;
        EXPECT_EQ(result.error(), error);
    }

    static bool wait_until(const std::function<bool()>& condition) {
        return wim_dax::test::eventually(condition, std::chrono::seconds(60));
    }

    // Raises `cancel` and answers how long `running` then took to end with `message`.
    static std::chrono::milliseconds time_cancel(
        const models::CancelFlag& cancel, std::future<std::expected<void, std::string>>& running,
        std::string_view message) {
        const auto raised = std::chrono::steady_clock::now();
        cancel->store(true);
        EXPECT_EQ(running.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - raised);
        const auto result = running.get();
        EXPECT_EQ(result ? std::string("no error") : result.error(), message);
        return took;
    }

    fs::path resources_ = home_.root() / "app-resources";
    wim_dax::test::FakeHttpServer hub_;
    CreativeAudioServices services_{settings_, events_};
};

}  // namespace wim_dax::story_studio::creative_audio::testing
