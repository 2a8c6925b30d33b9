// Installing the Demucs runtime and weights from a hub on 127.0.0.1: what is fetched, the
// progress events, one install at a time, cancelling, repairs and the refusal without digests.
#include "file_transcription/demucs_runtime_install.h"

#include <future>
#include <thread>

#include "audio_files_fixture.h"
#include "file_transcription/demucs_separation.h"
#include "models/download_progress.h"
#include "support/event_recorder.h"
#include "support/fake_http_server.h"

namespace wim_dax::file_transcription {
namespace {

namespace fs = std::filesystem;

using namespace std::chrono_literals;
using test::ScriptedResponse;

// Ends in a slash because file names are appended to it directly, as with the model path below.
constexpr std::string_view kRuntimePath =
    "/Tavrolin/wim-dax-models/resolve/main/audio-cleanup/demucs-mlx-swift-runtime/linux-x64/";
constexpr std::string_view kModelPath = "/mlx-community/demucs-mlx-fp16/resolve/main/";
constexpr std::string_view kListing = "/api/models/mlx-community/demucs-mlx-fp16";
constexpr std::string_view kMetallib = "metal";

// The hub is played by a local server that holds both runtime files, the model listing and the
// listed files, and the expected digests are computed from the very bytes it serves. A test starts
// with nothing installed, changes a response or places files, calls prepare(), and then compares
// the server's request log, the recorded events and the files on disk.
class DemucsRuntimeInstall : public testing::AudioFilesHome {
protected:
    DemucsRuntimeInstall() {
        home_.set_env("WIM_DAX_HF_BASE_URL", server_.base_url());
        home_.set_env("HF_TOKEN", "hf_test");
        // Hashed in a folder outside the runtime folder, so that computing the digests does not
        // leave anything that looks installed.
        test::write_file(home_.root() / "digest" / "bin", testing::kDemucsStandIn);
        test::write_file(home_.root() / "digest" / "lib", kMetallib);
        home_.set_env("WIM_DAX_DEMUCS_RUNTIME_SHA256",
                      testing::sha256_hex_of(home_.root() / "digest" / "bin"));
        home_.set_env("WIM_DAX_DEMUCS_METALLIB_SHA256",
                      testing::sha256_hex_of(home_.root() / "digest" / "lib"));
        serve_runtime("demucs-mlx-swift", {.content_type = "application/octet-stream",
                                           .body = testing::kDemucsStandIn});
        serve_runtime("mlx.metallib",
                      {.content_type = "application/octet-stream", .body = std::string(kMetallib)});
        // The listing offers one file more than the install should take: other.safetensors is
        // served as well, so leaving it out is the installer's choice and not a failed request.
        list_model(R"([{"rfilename":"README.md"},{"rfilename":"htdemucs.safetensors"},
                       {"rfilename":"htdemucs_config.json"},{"rfilename":"other.safetensors"}])");
        for (const auto* name :
             {"README.md", "htdemucs.safetensors", "htdemucs_config.json", "other.safetensors"}) {
            // Both methods are answered for the model files; fetched() later counts the GETs
            // alone.
            for (const auto* method : {"GET", "HEAD"}) {
                server_.on(method, std::string(kModelPath) + name,
                           ScriptedResponse{.content_type = "application/octet-stream",
                                            .body = std::string("bytes of ") + name});
            }
        }
    }

    // Tests call this again for a name the constructor has already served, to put a held back or
    // damaged body in its place.
    void serve_runtime(std::string_view name, ScriptedResponse response) {
        server_.on("GET", std::string(kRuntimePath) + std::string(name), std::move(response));
    }
    // `siblings` is pasted in as raw JSON and must be a complete array, such as
    // [{"rfilename":"README.md"}].
    void list_model(const std::string& siblings) {
        server_.on("GET", std::string(kListing),
                   ScriptedResponse{.body = R"({"id":"mlx-community/demucs-mlx-fp16","siblings":)" +
                                            siblings + "}"});
    }
    // Paths of the GET requests in the order they arrived. HEAD requests are left out, so a size
    // probe is not mistaken for a download.
    std::vector<std::string> fetched() const {
        std::vector<std::string> paths;
        for (const auto& request : server_.requests()) {
            if (request.method == "GET") {
                paths.push_back(request.path);
            }
        }
        return paths;
    }
    // Matches by the end of the path, so a bare file name is enough; a full path narrows the match
    // when another path could end the same way.
    std::size_t fetches_of(std::string_view name) const {
        const auto paths = fetched();
        return std::ranges::count_if(paths,
                                     [&](const std::string& p) { return p.ends_with(name); });
    }
    // The phases in order, repeats of one phase folded into one.
    std::vector<std::string> phases() const {
        std::vector<std::string> list;
        for (const auto& payload : events_.payloads("artifact-download-progress")) {
            EXPECT_EQ(payload["domain"], "audio_cleanup");
            EXPECT_EQ(payload["artifact_id"], "demucs");
            // Only neighbours are folded: downloading, downloading, installing, downloading gives
            // three entries, so a phase that comes back for the second file is still seen.
            const std::string phase = payload["phase"];
            if (list.empty() || list.back() != phase) {
                list.push_back(phase);
            }
        }
        return list;
    }
    std::expected<DemucsRuntimeStatus, std::string> prepare() {
        return prepare_demucs_runtime(events_, nullptr);
    }
    // These bytes differ from what the hub serves, which lets a test tell a kept model from a
    // downloaded one.
    void place_model() {
        test::write_file(model_dir() / "htdemucs.safetensors", "weights");
        test::write_file(model_dir() / "htdemucs_config.json", "{}");
    }

    // Members are built before the constructor's body runs, so the server already has its address
    // when the body puts it into the environment.
    test::FakeHttpServer server_;
    test::EventRecorder events_;
};

TEST_F(DemucsRuntimeInstall, AFreshInstallFetchesTheRuntimeAndOnlyTheHtdemucsFiles) {
    EXPECT_EQ(demucs_runtime_status(), (DemucsRuntimeStatus{false, false}));
    const auto prepared = prepare();
    ASSERT_TRUE(prepared) << prepared.error();
    EXPECT_EQ(*prepared, (DemucsRuntimeStatus{true, true}));
    EXPECT_EQ(demucs_runtime_status(), (DemucsRuntimeStatus{true, true}));

    const auto paths = fetched();
    ASSERT_GE(paths.size(), 2u);
    // The binary comes before the library. The tests on cancelling and on failures depend on the
    // runtime files arriving in this order.
    EXPECT_EQ(paths[0], std::string(kRuntimePath) + "demucs-mlx-swift");
    EXPECT_EQ(paths[1], std::string(kRuntimePath) + "mlx.metallib");
    for (const auto* name : {"README.md", "htdemucs.safetensors", "htdemucs_config.json"}) {
        EXPECT_EQ(fetches_of(std::string(kModelPath) + name), 1u) << name;
    }
    EXPECT_EQ(fetches_of("other.safetensors"), 0u);
    // This covers HEAD requests and the listing too: the token goes with each request and not just
    // with the large downloads.
    for (const auto& request : server_.requests()) {
        EXPECT_EQ(request.header("Authorization"), "Bearer hf_test") << request.path;
    }
    // The downloading and installing pair shows twice, once for each runtime file, while the model
    // files share a single pair.
    EXPECT_EQ(phases(), (std::vector<std::string>{
                            "preparing", "downloading-runtime", "installing-runtime",
                            "downloading-runtime", "installing-runtime", "preparing-model",
                            "downloading-model", "installing-model", "complete"}));
    // The last event counts in hundredths and not in file bytes: 100 of 100.
    const auto last = events_.payloads("artifact-download-progress").back();
    EXPECT_EQ(last["downloaded_bytes"], 100);
    EXPECT_EQ(last["total_bytes"], 100);
    EXPECT_EQ(last["percentage"], 100.0);
    EXPECT_EQ(last["error"], nullptr);
    // The mask looks at rwxr-xr-x alone, so other mode bits do not matter.
    const auto mode = fs::status(runtime_dir() / "demucs-mlx-swift").permissions();
    EXPECT_EQ(mode & static_cast<fs::perms>(0755), static_cast<fs::perms>(0755));
    EXPECT_EQ(test::read_file(model_dir() / "htdemucs_config.json"),
              "bytes of htdemucs_config.json");

    events_.clear();
    // The request count is taken before the second run, so even a HEAD or a listing request would
    // make it fail.
    const auto requests = server_.requests().size();
    const auto again = prepare();
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, (DemucsRuntimeStatus{true, true}));
    EXPECT_EQ(events_.count("artifact-download-progress"), 0u) << "all installed: no event";
    EXPECT_EQ(server_.requests().size(), requests);
}

TEST_F(DemucsRuntimeInstall, ASecondRunWhileOneWaitsIsRefused) {
    // Held back until the second run has been refused.
    std::promise<void> open_gate;
    // A shared future can be copied into the handler and waited on more than once.
    std::shared_future<void> gate = open_gate.get_future().share();
    server_.on("GET", std::string(kRuntimePath) + "demucs-mlx-swift",
               [gate](const test::ReceivedRequest&) {
                   // The limit matters when an assertion ends the test early: the future from
                   // std::async blocks in its destructor until the run is over, and nobody would
                   // open the gate then.
                   gate.wait_for(60s);
                   return ScriptedResponse{.content_type = "application/octet-stream",
                                           .body = testing::kDemucsStandIn};
               });
    // It needs a thread of its own. A deferred call would not start before get(), and the wait for
    // its first request would run out.
    auto first = std::async(std::launch::async, [this] { return prepare(); });
    // Once the binary has been asked for, the first run is surely under way and held inside its
    // download.
    ASSERT_TRUE(server_.wait_for_requests(1, 30s));
    // A recorder of its own keeps the refused run's events, of which there should be none, apart
    // from those of the first run.
    test::EventRecorder second_events;
    const auto second = prepare_demucs_runtime(second_events, nullptr);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "Demucs setup is already running.");
    EXPECT_EQ(second_events.names().size(), 0u);
    // The gate has to open before get(), which otherwise sits out the handler's full wait.
    open_gate.set_value();
    const auto outcome = first.get();
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(*outcome, (DemucsRuntimeStatus{true, true}));
    EXPECT_EQ(phases().front(), "preparing");
    EXPECT_EQ(phases().back(), "complete");
    EXPECT_EQ(demucs_runtime_status(), (DemucsRuntimeStatus{true, true}));
}

// Cancels the run as soon as its first runtime file is in place.
class CancellingSink : public test::EventRecorder {
public:
    // The cancel is sent from inside the event call, so it falls at a fixed point of the run and
    // needs no timing. It must find a registered download, hence the expected true.
    std::expected<void, std::string> emit(std::string_view event,
                                          const nlohmann::ordered_json& payload) override {
        // A payload without a phase reads as empty and does not match. The flag keeps the cancel
        // to a single call.
        if (payload.value("phase", "") == "installing-runtime" && !cancelled_) {
            cancelled_ = true;
            EXPECT_TRUE(models::cancel_artifact_download_by_key("audio_cleanup", "demucs"));
        }
        return EventRecorder::emit(event, payload);
    }

private:
    bool cancelled_ = false;
};

TEST_F(DemucsRuntimeInstall, ACancelBetweenTheRuntimeFilesEndsTheRun) {
    CancellingSink sink;
    const auto cancelled = prepare_demucs_runtime(sink, nullptr);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), "Download cancelled.");
    const auto payloads = sink.payloads("artifact-download-progress");
    EXPECT_EQ(payloads.back()["phase"], "cancelled");
    EXPECT_EQ(payloads.back()["error"], "Download cancelled.");
    // The cancel came while the first file was being installed, so the second must not even be
    // requested.
    EXPECT_EQ(fetches_of("mlx.metallib"), 0u);
    EXPECT_FALSE(models::cancel_artifact_download_by_key("audio_cleanup", "demucs"))
        << "the registration is gone";

    const auto next = prepare();
    ASSERT_TRUE(next) << next.error();
    // The server's log spans both runs: one fetch in total means the second run reused the binary
    // that the cancelled one had left.
    EXPECT_EQ(fetches_of("demucs-mlx-swift"), 1u) << "the verified binary is kept";
}

TEST_F(DemucsRuntimeInstall, RepairsOnlyWhatIsMissingOrDamaged) {
    const fs::path binary = runtime_dir() / "demucs-mlx-swift";
    test::write_file(binary, testing::kDemucsStandIn);
    // The bytes are right and just the execute bits are missing, so the repair should be a change
    // of mode and not a download.
    fs::permissions(binary, fs::perms::owner_read | fs::perms::owner_write);
    // The file exists but its digest is wrong, which has to count as damaged and bring a new copy.
    test::write_file(runtime_dir() / "mlx.metallib", "damaged");
    place_model();
    const auto prepared = prepare();
    ASSERT_TRUE(prepared) << prepared.error();
    EXPECT_EQ(fetches_of("demucs-mlx-swift"), 0u);
    EXPECT_EQ(fs::status(binary).permissions() & static_cast<fs::perms>(0755),
              static_cast<fs::perms>(0755));
    EXPECT_EQ(fetches_of("mlx.metallib"), 1u);
    EXPECT_EQ(test::read_file(runtime_dir() / "mlx.metallib"), kMetallib);
    EXPECT_EQ(server_.requests("GET", kListing).size(), 0u) << "the weights are kept";
}

TEST_F(DemucsRuntimeInstall, AnEmptyWeightFileBringsTheModelAgain) {
    place_model();
    // The file is there but holds nothing. Presence alone must not count as installed.
    test::write_file(model_dir() / "htdemucs.safetensors", "");
    const auto prepared = prepare();
    ASSERT_TRUE(prepared) << prepared.error();
    EXPECT_EQ(fetches_of("htdemucs.safetensors"), 1u);
    EXPECT_EQ(test::read_file(model_dir() / "htdemucs.safetensors"),
              "bytes of htdemucs.safetensors");
}

TEST_F(DemucsRuntimeInstall, FailuresEndTheRunWithTheirTexts) {
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::string error_start;
    } cases[] = {
        {"snapshot without the config",
         [&] { list_model(R"([{"rfilename":"README.md"},{"rfilename":"htdemucs.safetensors"}])"); },
         "Demucs model download completed, but required HTDemucs weights are missing."},
        {"wrong library bytes",
         [&] {
             serve_runtime("mlx.metallib",
                           {.content_type = "application/octet-stream", .body = "not the library"});
         },
         "SHA-256 mismatch for demucs: expected "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The listing without the config stays in force for the second case. That run never gets
        // as far as the listing, because the runtime files come first and the library fails.
        c.arrange();
        events_.clear();
        const auto failed = prepare();
        ASSERT_FALSE(failed);
        // Only the start is compared, since the mismatch text goes on with the digests.
        EXPECT_TRUE(failed.error().starts_with(c.error_start)) << failed.error();
        const auto payloads = events_.payloads("artifact-download-progress");
        ASSERT_FALSE(payloads.empty());
        EXPECT_EQ(payloads.back()["phase"], "failed");
        EXPECT_EQ(payloads.back()["error"], failed.error());
        EXPECT_EQ(demucs_runtime_status().model_installed, false);
        // The first case leaves a valid runtime behind. If it stayed, the second would keep the
        // good library and never fetch the wrong bytes.
        fs::remove_all(cleanup_dir());
    }
}

TEST_F(DemucsRuntimeInstall, WithoutDigestsNothingIsFetched) {
    // One digest is unset and the other empty. The refusal has to come before any request, event
    // or folder.
    home_.unset_env("WIM_DAX_DEMUCS_RUNTIME_SHA256");
    home_.set_env("WIM_DAX_DEMUCS_METALLIB_SHA256", "");
    const auto refused = prepare();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "No verified Demucs runtime is configured for this system.");
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_EQ(events_.names().size(), 0u);
    EXPECT_FALSE(fs::exists(runtime_dir()));
    EXPECT_EQ(demucs_runtime_status(), (DemucsRuntimeStatus{false, false}));
}

}  // namespace
}  // namespace wim_dax::file_transcription
