/*
 * Runs whole model downloads through the commands, against a fake hub and a bundled runtime
 * archive, and checks the phases reported as progress events, the files left behind and the error
 * texts. A download starts at "preparing", installs its runtime, fetches weights if they are
 * needed, and ends as complete, failed or cancelled; a second one waits for the first. Recorded
 * events pile up over a test, so they are cleared between attempts to keep the phases of one run
 * apart from the next. The naming helpers are tested on their own, without the hub.
 */
#include "story_studio/creative_audio/creative_audio_model_download.h"

#include <future>
#include <mutex>
#include <stdexcept>

#include "creative_audio_fixture.h"
#include "platform/threads/thread.h"
#include "story_studio/creative_audio/creative_audio_downloads_registry.h"
#include "support/thread_stack.h"

namespace wim_dax::story_studio::creative_audio::testing {
namespace {

using nlohmann::json;
using Phases = std::vector<std::string>;

// Has to cover the files the audioldm2 model requires, because the first test expects it to be
// installed once these are fetched.
const std::vector<std::string> kAudioLdm2Files = {
    "model_index.json", "scheduler/scheduler_config.json",
    "unet/diffusion_pytorch_model.safetensors", "vae/diffusion_pytorch_model.safetensors",
    "vocoder/model.safetensors"};

class CreativeAudioDownloads : public CreativeAudioTest {
protected:
    // Lists eight files but serves six: pytorch_model.bin and unet/diffusion_pytorch_model.bin
    // appear in the listing without a scripted answer, since the filter should skip them.
    // xpytorch_model.bin is served because it only resembles an excluded name.
    void serve_audioldm2() {
        auto listed = kAudioLdm2Files;
        for (const char* skipped :
             {"pytorch_model.bin", "unet/diffusion_pytorch_model.bin", "xpytorch_model.bin"}) {
            listed.emplace_back(skipped);
        }
        auto served = kAudioLdm2Files;
        served.emplace_back("xpytorch_model.bin");
        serve_repo("cvssp/audioldm2", listed, served);
    }

    // The command blocks until its download ends, so it runs on a thread of its own while the test
    // goes on. The id is captured by copy because the caller's argument may be gone before the
    // thread reads it.
    std::future<platform::CommandResult> download_async(const std::string& id) {
        return std::async(std::launch::async, [this, id] {
            return call("download_creative_audio_model", {{"modelId", id}});
        });
    }
};

TEST_F(CreativeAudioDownloads, HuggingFaceModelGetsRuntimeScriptAndFilteredWeights) {
    serve_audioldm2();
    const auto model = ok("download_creative_audio_model", {{"modelId", "audioldm2"}});
    EXPECT_EQ(model["installed"], true);
    EXPECT_EQ(model["runnable"], true);
    EXPECT_EQ(model["status_label"], "Ready");
    EXPECT_EQ(folded_phases("audioldm2"),
              (Phases{"preparing", "installing-runtime", "downloading-weights", "complete"}));
    // Compares the whole first payload, unfolded: progress starts at 0.0, and the error key is
    // present as null even when nothing went wrong.
    EXPECT_EQ(events_.payloads("creative-audio-download-progress").front(),
              json::parse(R"({"model_id":"audioldm2","phase":"preparing","percentage":0.0,
                              "error":null})"));
    EXPECT_FALSE(events_.payloads("artifact-download-progress").empty());

    const fs::path folder = creative_root() / "audioldm2";
    EXPECT_TRUE(fs::exists(folder / "xpytorch_model.bin")) << "a name that merely ends alike";
    EXPECT_FALSE(fs::exists(folder / "pytorch_model.bin"));
    EXPECT_TRUE(hub_.requests("GET", "/cvssp/audioldm2/resolve/main/pytorch_model.bin").empty());
    // A missing file alone could also mean that it was fetched and dropped; the empty request list
    // shows the hub was not asked for it.
    EXPECT_TRUE(
        hub_.requests("GET", "/cvssp/audioldm2/resolve/main/unet/diffusion_pytorch_model.bin")
            .empty());
    // Weights are gathered in a staging folder beside the model's own, and it must be gone after
    // success.
    EXPECT_FALSE(fs::exists(creative_root() / ".staging-audioldm2-cvssp_audioldm2"));

    // The bundled script creative_audio_hf_generate.py is installed under this other name.
    const fs::path script =
        creative_root() / "runtime/hf-text-to-audio/scripts" / "hf_text_to_audio_generate.py";
    EXPECT_EQ(wim_dax::test::read_file(script), "print('stand-in')\n");
    // The mask keeps the special bits as well as the permission bits, so exactly 0755 has to be
    // set.
    EXPECT_EQ(fs::status(script).permissions() & fs::perms::mask, static_cast<fs::perms>(0755));
    EXPECT_TRUE(ok("get_active_creative_audio_downloads").empty());

    events_.clear();
    EXPECT_EQ(ok("download_creative_audio_model", {{"modelId", "audioldm2"}})["installed"], true);
    EXPECT_TRUE(events_.events().empty()) << "an installed model answers at once";

    // Weights present but the script gone: the runtime step runs, nothing is fetched.
    fs::remove(script);
    const auto before = hub_.requests().size();
    ok("download_creative_audio_model", {{"modelId", "audioldm2"}});
    EXPECT_EQ(folded_phases("audioldm2"), (Phases{"preparing", "installing-runtime", "complete"}));
    EXPECT_EQ(hub_.requests().size(), before);
    EXPECT_TRUE(fs::exists(script)) << "copied again";
}

TEST_F(CreativeAudioDownloads, FailuresEndWithTheirTextAndFailed) {
    // The listed snapshot lacks a required file.
    serve_repo("facebook/musicgen-small", {"config.json"}, {"config.json"});
    // The fetch itself succeeds, since the one listed file is served. The failure comes from the
    // check for required files afterwards.
    refused_download("musicgen-small",
                     "musicgen-small model download completed, but required files are missing.");
    EXPECT_EQ(phases("musicgen-small").back(), "failed");

    // Clears the speech models folder as well as the bundled archive, so the runtime step has
    // nothing left to work from.
    fs::remove_all(*core::tts_models_dir());
    fs::remove(resources_ / "resources/tts-runtime/speech-runtime-linux-x64.tar.gz");
    events_.clear();
    refused_download(
        "musicgen-small",
        "Bundled PyTorch runtime archive is missing: " +
            (resources_ / "resources/tts-runtime/speech-runtime-linux-x64.tar.gz").string());
    // The run stops before "downloading-weights", and the last event carries the same text that
    // the command returns.
    EXPECT_EQ(folded_phases("musicgen-small"),
              (Phases{"preparing", "installing-runtime", "failed"}));
    EXPECT_EQ(events_.payloads("creative-audio-download-progress").back()["error"],
              "Bundled PyTorch runtime archive is missing: " +
                  (resources_ / "resources/tts-runtime/speech-runtime-linux-x64.tar.gz").string());

    // Any error text that says cancelled, in whatever case, ends as "cancelled".
    const fs::path odd = home_.root() / "CANCELLED-resources";
    // The folder is not created, so the archive is missing again, and this time the path quoted in
    // the error contains the word. The phase becomes "cancelled" although nobody cancelled, while
    // the returned text stays the same.
    home_.set_env("WIM_DAX_RESOURCE_DIR", odd.string());
    events_.clear();
    refused_download("musicgen-small",
                     "Bundled PyTorch runtime archive is missing: " +
                         (odd / "resources/tts-runtime/speech-runtime-linux-x64.tar.gz").string());
    EXPECT_EQ(phases("musicgen-small").back(), "cancelled");

    events_.clear();
    // An unknown id is refused before the first phase, so unlike the failures above it leaves no
    // events at all.
    const auto unknown = call("download_creative_audio_model", {{"modelId", "musicgen-small "}});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "Unknown creative audio model: musicgen-small ");
    EXPECT_TRUE(events_.events().empty());
}

TEST_F(CreativeAudioDownloads, QueuedDownloadWaitsAndCanBeCancelled) {
    // The runtime archive's answer stays open after its last byte, which holds the SFX download.
    home_.set_env("WIM_DAX_SA3_RUNTIME_SHA256", serve_runtime(stable_audio3_entries(), {}, true));
    // Must equal the path serve_runtime() registers, because the request log is searched by it.
    const std::string archive =
        "/Tavrolin/wim-dax-creative-audio-runtime/resolve/main/stable-audio-3-mlx-linux-x64.tar.gz";
    auto first = download_async("stable-audio-3-small-sfx");
    // Waits until the first download is really fetching and so holds the turn. Starting the second
    // one earlier could let it go first.
    ASSERT_TRUE(wait_until([&] { return !hub_.requests("GET", archive).empty(); }));

    // The same id is refused at once, whereas a different id is queued. Queuing this one would
    // block the test here, as the first download is still held open.
    const auto again =
        call("download_creative_audio_model", {{"modelId", "stable-audio-3-small-sfx"}});
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "Stable Audio 3 Small SFX is already downloading.");

    auto second = download_async("musicgen-small");
    ASSERT_TRUE(wait_until([&] { return phases("musicgen-small") == Phases{"preparing"}; }));
    // A waiting download counts as active too, which is what makes it possible to cancel it.
    EXPECT_EQ(ok("get_active_creative_audio_downloads").size(), 2u);
    // Cancelling only raises the request and reports "cancelling". The final phase has to wait
    // until the queued download gets its turn.
    ok("cancel_creative_audio_model_download", {{"modelId", "musicgen-small"}});
    EXPECT_EQ(phases("musicgen-small"), (Phases{"preparing", "cancelling"}))
        << "nothing more until the first download ends";

    hub_.release_stalls();
    // A bounded wait, so a download that hangs becomes a failed check before get() could block.
    ASSERT_EQ(first.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    const auto installed = first.get();
    ASSERT_TRUE(installed) << "the first download finishes normally: " << installed.error();
    EXPECT_EQ((*installed)["status_label"], "Ready");
    EXPECT_EQ(hub_.requests("GET", archive).size(), 1u);
    ASSERT_EQ(second.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    const auto cancelled = second.get();
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), "Download cancelled.");
    // No "installing-runtime" appears: the cancelled download ends without starting any work.
    EXPECT_EQ(phases("musicgen-small"), (Phases{"preparing", "cancelling", "cancelled"}));
    // Both searches run over one copy of the events, so their positions can be compared. If the
    // first download had no "complete" event, its position would be the end of the list and the
    // comparison would fail.
    const auto payloads = events_.payloads("creative-audio-download-progress");
    const auto first_end = std::ranges::find_if(payloads, [](const json& p) {
        return p["model_id"] == "stable-audio-3-small-sfx" && p["phase"] == "complete";
    });
    const auto second_end = std::ranges::find_if(payloads, [](const json& p) {
        return p["model_id"] == "musicgen-small" && p["phase"] == "cancelled";
    });
    EXPECT_LT(first_end - payloads.begin(), second_end - payloads.begin());

    events_.clear();
    ok("cancel_creative_audio_model_download", {{"modelId", "musicgen-small"}});
    EXPECT_TRUE(events_.events().empty()) << "nothing registered, nothing said";
}

TEST_F(CreativeAudioDownloads, TheDownloadThreadIsNamedAndItsFailuresAnswer) {
    // What the thread reports of itself from inside, before the download runs on it.
    std::mutex seen_mutex;
    // Filled on the download thread and read on the test's, hence the mutex.
    std::vector<std::pair<std::string, std::size_t>> seen;
    // Wraps the real thread start and records before running the body, so the entry is in place by
    // the time the download returns its result.
    services_.start_thread = [&](threads::ThreadOptions options, std::function<void()> body) {
        return threads::spawn_detached(std::move(options), [&, body = std::move(body)] {
            {
                const std::lock_guard lock(seen_mutex);
                seen.emplace_back(threads::current_thread_name(), wim_dax::test::own_stack_size());
            }
            body();
        });
    };
    serve_audioldm2();
    ASSERT_TRUE(run_creative_audio_model_download(services_, "audioldm2"));
    {
        const std::lock_guard lock(seen_mutex);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].first, "download-creative-audio-model");
        // At least 64 MiB, that is 67108864 bytes; a larger stack passes too.
        EXPECT_GE(seen[0].second, 64u * 1024 * 1024);
    }

    services_.start_thread = [](threads::ThreadOptions, std::function<void()>) {
        return std::expected<void, std::string>(std::unexpected(std::string("no threads left")));
    };
    const auto refused = run_creative_audio_model_download(services_, "musicgen-small");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Failed to start creative audio command thread: no threads left");
    // An id left registered after a failed start would make the next attempt, which uses the same
    // model, answer that it is already downloading.
    EXPECT_TRUE(active_creative_audio_download_ids().empty());

    services_.start_thread = [](threads::ThreadOptions options, std::function<void()> body) {
        // The body is moved into the thread but dropped unrun when the exception leaves. The
        // waiting caller must then get an error and not wait forever for a result.
        return threads::spawn_detached(std::move(options), [body = std::move(body)] {
            (void)body;
            throw std::runtime_error("the body gave up");
        });
    };
    const auto stopped = run_creative_audio_model_download(services_, "musicgen-small");
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), "Creative audio command thread stopped before returning data.");
}

TEST(CreativeAudioDownloadNames, FilterAndStagingFolder) {
    const std::vector<std::string_view> excluded = {"**/pytorch_model.bin",
                                                    "**/diffusion_pytorch_model.bin"};
    const struct {
        const char* file;
        bool allowed;
    } cases[] = {
        {"pytorch_model.bin", false},
        {"unet/diffusion_pytorch_model.bin", false},
        {"text_encoder/pytorch_model.bin", false},
        {"xpytorch_model.bin", true},
        {"unet/diffusion_pytorch_model.safetensors", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hf_snapshot_file_allowed(excluded, c.file), c.allowed) << c.file;
    }
    EXPECT_TRUE(hf_snapshot_file_allowed({}, "pytorch_model.bin"));
    EXPECT_FALSE(hf_snapshot_file_allowed({"exact.bin"}, "exact.bin"));
    EXPECT_TRUE(hf_snapshot_file_allowed({"exact.bin"}, "a/exact.bin"));

    EXPECT_EQ(hf_weights_staging_dir("/m/audioldm2", "audioldm2", "cvssp/audioldm2"),
              fs::path("/m/.staging-audioldm2-cvssp_audioldm2"));
    // The é is two bytes but one character, so it gives one underscore and the slash gives
    // another: "caf__r". Replacing byte by byte would give three.
    EXPECT_EQ(hf_weights_staging_dir("/m/x", "x", "caf\xc3\xa9/r"),
              fs::path("/m/.staging-x-caf__r"))
        << "each character, whatever its bytes, becomes one _ (and / too)";
}

}  // namespace
}  // namespace wim_dax::story_studio::creative_audio::testing
