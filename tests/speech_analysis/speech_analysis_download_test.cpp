// Speech-analysis model downloads through the command as a page calls it, from a fake hub on
// 127.0.0.1: listing, size probes, resumption, repair, related repositories, the runtime step,
// cancellation and the events of both model lists.
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "commands/speech_analysis/speech_analysis_model_download.h"
#include "commands/speech_analysis/speech_analysis_model_removal.h"
#include "fake_hub.h"
#include "speech_analysis/speech_analysis_model_paths.h"
#include "speech_analysis_command_fixture.h"
#include "support/file_bytes.h"
#include "support/free_ports.h"

namespace wim_dax::speech_analysis {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::HubFile;
using test::ScriptedResponse;
using namespace std::chrono_literals;

// Each of the three repositories is paired by the tests with one model id: mlx-qwen3-asr here,
// then pyannote-community-1 and mlx-sortformer-4spk-v1. The fake hub has to serve the name that
// the command derives from the id, so a changed catalogue entry needs the same change here.
constexpr const char* kQwenRepo = "mlx-community/Qwen3-ASR-1.7B-8bit";
constexpr const char* kCommunityRepo = "pyannote/speaker-diarization-community-1";
constexpr const char* kSortformerRepo = "mlx-community/diar_sortformer_4spk-v1-fp16";

// Expected messages are built from the catalogue label, so renaming a model does not break them.
// An unknown id throws from value() and fails the test instead of comparing with an empty label.
std::string label_of(std::string_view id) {
    return find_speech_analysis_model(id).value().label;
}

// Builds the complete payload of one progress event. Comparing whole objects means that a missing,
// extra or mistyped key fails as well as a wrong number. A nullptr argument becomes JSON null,
// which is how a phase without a current file or count reports those fields.
json progress(std::string_view id, std::string_view phase, std::uint64_t downloaded,
              std::uint64_t total, json file, json index, json count, json error = nullptr) {
    return {{"model_id", id},       {"phase", phase}, {"downloaded_bytes", downloaded},
            {"total_bytes", total}, {"file", file},   {"file_index", index},
            {"file_count", count},  {"error", error}};
}

// Fixture for the tests that run the command against the fake hub. The base class supplies the
// temporary home, the event recorder, the registry of running downloads and the secret store; this
// class adds the hub and the recorded runtime installers.
class SpeechAnalysisDownload : public SpeechAnalysisCommands {
protected:
    SpeechAnalysisDownload() {
        // A token in the environment of whoever runs the tests would change the outcome: the
        // gated-model test expects a refusal before any request, which holds only if no token is
        // found.
        for (const char* name : {"HF_TOKEN", "HUGGINGFACE_HUB_TOKEN", "HUGGING_FACE_HUB_TOKEN"}) {
            home_.unset_env(name);
        }
        // A later test sets this variable again after open() and expects the next download to use
        // the new address, so the value has to be looked up per download and not kept from here.
        home_.set_env("WIM_DAX_HF_BASE_URL", hub_.base_url());
        // Replacing the installers keeps the tests from building real Python environments. They
        // must be in place before open(); a test that swaps one later calls open() again for the
        // change to take effect.
        installers_ = {.gemma_audio = recorded("gemma"),
                       .speech_analysis = recorded("speech-analysis"),
                       .mlx_audio = recorded("mlx-audio")};
        open();
    }

    // Returns an installer that notes its name and reports success. The closure keeps a pointer to
    // the fixture, so it must not be called after the fixture is gone.
    commands::RuntimeInstaller recorded(std::string name) {
        return [this, name](platform::EventSink*) -> std::expected<void, std::string> {
            // The cancellation tests run a download on a second thread while another is started
            // from the test thread, so two installers could append at once.
            std::lock_guard lock(mutex_);
            installed_.push_back(name);
            return {};
        };
    }

    // The value "tok" is what the requests later show as "Bearer tok". The ASSERT returns from
    // this helper alone; a failed save does not stop the calling test by itself.
    void save_token() { ASSERT_TRUE(secrets_->set("hugging_face:hub_token", "tok")); }

    // Goes through the command by name with JSON arguments and returns when the download has
    // ended, so tests can look at files and events right after it. Tests that need to act during a
    // transfer wrap it in std::async.
    platform::CommandResult download(std::string_view id) {
        return call("download_speech_analysis_model", {{"modelId", id}});
    }

    // Keeps the order of publication, which the tests rely on when they compare by index.
    std::vector<json> reports() const {
        return events_.payloads("speech-analysis-download-progress");
    }
    std::vector<std::string> phases() const {
        std::vector<std::string> names;
        for (const auto& report : reports()) {
            names.push_back(report["phase"]);
        }
        return names;
    }
    // Without any report this gives a null value. Looking up a key in it yields null, so a check
    // on "phase" or "error" fails normally where back() on an empty vector would be undefined.
    json last_report() const {
        const auto all = reports();
        return all.empty() ? json() : all.back();
    }

    static fs::path model_dir(std::string_view id) {
        return resolve_speech_analysis_model_dir(id).value();
    }
    // The folder where files gather before the finished model takes its place in model_dir(). A
    // partial file here is what a later attempt resumes from.
    static fs::path staging_dir(std::string_view id) {
        return commands::speech_analysis_staging_dir(id).value();
    }

    // Members are constructed before the constructor body runs, so base_url() already has an
    // address when the environment variable is set.
    test::FakeHub hub_;
    // Names of the runtimes asked for, in order. It grows over several downloads in one test
    // unless the test clears it.
    std::vector<std::string> installed_;
};

TEST_F(SpeechAnalysisDownload, ASharedModelArrivesInListingOrderAndMovesInBothModelLists) {
    save_token();
    const std::string repo = kQwenRepo;
    // The third argument replaces the listing that the files alone would give, adding six names
    // that must be skipped: repository metadata, cache and .git entries, an absolute path and two
    // paths that climb with "..". The file marked linked = false is served directly, the other
    // through a redirect to storage.
    hub_.repo(repo,
              {{.path = "model.safetensors", .content = "weight"},
               {.path = "config.json", .content = "{}", .linked = false}},
              std::vector<std::string>{".gitattributes", "model.safetensors", ".cache/hf/x",
                                       "sub/.git/config", "../escape.txt", "/abs.txt", "a/../b.txt",
                                       "config.json"});

    const auto reply = download("mlx-qwen3-asr");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ((*reply)["id"], "mlx-qwen3-asr");
    EXPECT_EQ((*reply)["installed"], true);
    const auto dir = model_dir("mlx-qwen3-asr");
    EXPECT_EQ(test::read_file(dir / "model.safetensors"), "weight");
    EXPECT_EQ(test::read_file(dir / "config.json"), "{}");
    EXPECT_FALSE(fs::exists(staging_dir("mlx-qwen3-asr")));

    // Only the two ordinary files, in listing order; the token goes everywhere but the first
    // size probe, and a redirect's size is read without following it.
    std::vector<std::string> gets;
    // The log mixes listing, size probes and transfers. Keeping the GET requests gives the exact
    // sequence of listing and file bodies, so a request for a skipped name would show up as an
    // extra entry.
    for (const auto& request : hub_.server.requests()) {
        if (request.method == "GET") {
            gets.push_back(request.path);
            EXPECT_EQ(request.header("Authorization"), "Bearer tok") << request.path;
        }
    }
    EXPECT_EQ(gets, (std::vector<std::string>{"/api/models/" + repo,
                                              test::FakeHub::file_path(repo, "model.safetensors"),
                                              test::FakeHub::file_path(repo, "config.json")}));
    // For the redirected file one probe without the token is enough, since the redirect itself
    // tells the size. The absence of a HEAD on the storage path proves that it was not followed.
    const auto linked =
        hub_.server.requests("HEAD", test::FakeHub::file_path(repo, "model.safetensors"));
    ASSERT_EQ(linked.size(), 1u);
    EXPECT_EQ(linked[0].header("Authorization"), "");
    EXPECT_TRUE(hub_.server.requests("HEAD", "/storage/model.safetensors").empty());
    // The directly served file takes two probes: the first goes out without the token, the second
    // with it.
    const auto plain = hub_.server.requests("HEAD", test::FakeHub::file_path(repo, "config.json"));
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[0].header("Authorization"), "");
    EXPECT_EQ(plain[1].header("Authorization"), "Bearer tok");

    // Transfers this short publish only their end-of-file event.
    const std::string id = "mlx-qwen3-asr";
    // The total is 6 + 2 = 8 bytes. file_index counts finished files, so it goes from 0 to 1 when
    // the weights are in and to 2 after the config. The runtime and completion reports drop the
    // byte counts to 0 and use "file" for a short text instead of a file name.
    EXPECT_EQ(reports(),
              (std::vector<json>{
                  progress(id, "preparing", 0, 0, nullptr, nullptr, nullptr),
                  progress(id, "downloading", 0, 8, nullptr, 0, 2),
                  progress(id, "downloading", 6, 8, "model.safetensors", 1, 2),
                  progress(id, "downloading", 8, 8, "config.json", 2, 2),
                  progress(id, "installing-model", 8, 8, nullptr, 2, 2),
                  progress(id, "installing-runtime", 0, 0, "mlx-audio runtime", nullptr, nullptr),
                  progress(id, "complete", 0, 0, "ready to use", nullptr, nullptr)}));
    // Each of the seven reports has a counterpart in the general artifact list. Index 2 is the one
    // sent after model.safetensors: 6 of 8 bytes, hence 75 percent.
    const auto artifacts = events_.payloads("artifact-download-progress");
    ASSERT_EQ(artifacts.size(), 7u);
    EXPECT_EQ(artifacts[2]["domain"], "speech_analysis");
    EXPECT_EQ(artifacts[2]["artifact_id"], id);
    EXPECT_EQ(artifacts[2]["percentage"], 75.0);
    // The dictation list gets just the three "downloading" steps. Preparing, installing and
    // completion would otherwise appear there as extra entries, two of them with a total of 0.
    EXPECT_EQ(events_.payloads("model-download-progress"),
              (std::vector<json>{
                  {{"model_id", id}, {"downloaded", 0}, {"total", 8}, {"percentage", 0.0}},
                  {{"model_id", id}, {"downloaded", 6}, {"total", 8}, {"percentage", 75.0}},
                  {{"model_id", id}, {"downloaded", 8}, {"total", 8}, {"percentage", 100.0}}}));
    EXPECT_EQ(events_.payloads("model-download-complete"), std::vector<json>{json(id)});
    // Exactly one runtime is set up, the one this model runs in; the other two recorders stay
    // silent.
    EXPECT_EQ(installed_, std::vector<std::string>{"mlx-audio"});
    EXPECT_EQ(json(*call("get_active_speech_analysis_downloads")), json::array());
}

TEST_F(SpeechAnalysisDownload, RefusalsAndListingFailuresAnswerTheirTexts) {
    // Refused before anything runs: no event, no registry entry.
    events_.clear();
    const std::string busy = label_of("mlx-sortformer-4spk-v1");
    // Putting the id into the registry by hand imitates a running download without a second thread
    // or a stalled transfer.
    ASSERT_TRUE(downloads_->insert("mlx-sortformer-4spk-v1"));
    const struct {
        std::string id;
        std::string text;
    } refusals[] = {
        {"nope", "Unknown speech analysis model 'nope'."},
        {"no_speaker_labels",
         label_of("no_speaker_labels") + " is not a downloadable Hugging Face model."},
        {"onnx-tessaly-diarization",
         label_of("onnx-tessaly-diarization") + " is not a downloadable Hugging Face model."},
        {"mlx-sortformer-4spk-v1", busy + " is already downloading."},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.id);
        const auto reply = download(c.id);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), c.text);
    }
    EXPECT_TRUE(events_.events().empty());
    // The refused request for the busy id must not release it: the entry belongs to the download
    // that is already running.
    EXPECT_EQ(json(*call("get_active_speech_analysis_downloads")),
              json({"mlx-sortformer-4spk-v1"}));
    // The failure table below downloads this same id, which would be refused as busy if the entry
    // stayed.
    downloads_->remove("mlx-sortformer-4spk-v1");

    // A gated model without any token asks for access before any request.
    const auto gated = download("pyannote-community-1");
    ASSERT_FALSE(gated);
    EXPECT_EQ(gated.error(),
              std::string(kCommunityRepo) +
                  " requires Hugging Face access. Open the model access page, accept the terms "
                  "with your Hugging Face account, save a read token in Wim Dax, then download "
                  "again.");
    // The log has not been cleared since the fixture was built, so this covers the four refusals
    // as well.
    EXPECT_TRUE(hub_.server.requests().empty());
    EXPECT_EQ(phases(), (std::vector<std::string>{"preparing", "failed"}));
    EXPECT_EQ(last_report()["error"], gated.error());

    save_token();
    const std::string plain = kSortformerRepo;
    const std::string community = kCommunityRepo;
    // Leaves the status at its default, so these cases fail on what the listing contains and not
    // on how it was answered.
    const auto listing = [](std::string body) { return ScriptedResponse{.body = std::move(body)}; };
    struct Failure {
        std::string name;
        std::string id;
        std::string repo;
        ScriptedResponse answer;
        std::string text;  // a prefix when `prefix`
        // Set for decoding errors, whose message may go on with detail that the test does not fix
        // word for word.
        bool prefix = false;
    };
    // The same status gives different advice. A plain repository points to a login or HF_TOKEN,
    // while a gated one first asks the user to accept its terms.
    const std::string plain_hint =
        " cannot be accessed from Hugging Face. Run `hf auth login` or set HF_TOKEN if this repo "
        "requires authentication.";
    const std::string gated_hint =
        " cannot be accessed from Hugging Face. Accept the model terms on Hugging Face, then save "
        "a read token in Wim Dax or run `hf auth login`.";
    std::vector<Failure> failures;
    // Both statuses must lead to the same text for a given kind of repository, so the two cases
    // are generated from one template.
    for (const int status : {401, 403}) {
        const auto code = std::to_string(status);
        failures.push_back({code + " of a plain repository",
                            "mlx-sortformer-4spk-v1",
                            plain,
                            {.status = status},
                            plain + plain_hint});
        failures.push_back({code + " of a gated repository",
                            "pyannote-community-1",
                            community,
                            {.status = status},
                            community + gated_hint});
    }
    // The last case lists five names, one for each kind that is filtered out. The listing decodes
    // without error but leaves no file to fetch, and that is an error of its own instead of an
    // empty install.
    failures.insert(
        failures.end(),
        {
            {"404",
             "mlx-sortformer-4spk-v1",
             plain,
             {.status = 404},
             plain + " was not found on Hugging Face."},
            {"500",
             "mlx-sortformer-4spk-v1",
             plain,
             {.status = 500},
             "Failed to fetch Hugging Face repo info for " + plain +
                 ": HTTP 500 Internal Server Error"},
            {"bad JSON", "mlx-sortformer-4spk-v1", plain, listing("{\"siblings\": ["),
             "Failed to decode repo info for " + plain + ": ", true},
            {"no siblings", "mlx-sortformer-4spk-v1", plain, listing(R"({"id":"x"})"),
             "Failed to decode repo info for " + plain + ": missing field `siblings`", true},
            {"a sibling without a name", "mlx-sortformer-4spk-v1", plain,
             listing(R"({"siblings":[{"size":3}]})"),
             "Failed to decode repo info for " + plain + ": missing field `rfilename`", true},
            {"nothing usable", "mlx-sortformer-4spk-v1", plain,
             listing(R"({"siblings":[{"rfilename":".gitattributes"},{"rfilename":".cache/a"},
                     {"rfilename":"x/.git/y"},{"rfilename":"../up"},{"rfilename":"/root"}]})"),
             "No downloadable files were found in " + plain + "."},
        });
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        // Replaces the answer from the previous case, as most cases share one repository.
        hub_.server.on("GET", "/api/models/" + c.repo, c.answer);
        events_.clear();
        const auto reply = download(c.id);
        ASSERT_FALSE(reply);
        if (c.prefix) {
            EXPECT_TRUE(reply.error().starts_with(c.text)) << reply.error();
        } else {
            EXPECT_EQ(reply.error(), c.text);
        }
        // The event and the reply carry the same text. Byte counts are 0 and the file fields null
        // because nothing had been transferred.
        EXPECT_EQ(last_report(),
                  progress(c.id, "failed", 0, 0, nullptr, nullptr, nullptr, reply.error()));
        // A failure at the listing stage leaves no staging folder, unlike a broken transfer, whose
        // partial files are kept for resuming.
        EXPECT_FALSE(fs::exists(staging_dir(c.id)));
    }
    EXPECT_EQ(json(*call("get_active_speech_analysis_downloads")), json::array());

    // A loopback port that was just found free has no listener, so the connection fails without
    // depending on the network.
    const auto closed = test::free_loopback_ports(1).at(0);
    home_.set_env("WIM_DAX_HF_BASE_URL", "http://127.0.0.1:" + std::to_string(closed));
    const auto unreachable = download("mlx-sortformer-4spk-v1");
    ASSERT_FALSE(unreachable);
    // What follows the prefix is the transport's own error text, which can differ between
    // platforms.
    EXPECT_TRUE(unreachable.error().starts_with("Failed to query " + plain + ": "))
        << unreachable.error();
}

TEST_F(SpeechAnalysisDownload, AnInterruptedDownloadResumesWhereItStopped) {
    save_token();
    const std::string repo = kCommunityRepo;
    const std::string weights(4000, 'w');
    const auto weights_path = test::FakeHub::file_path(repo, "weights/model.bin");
    const struct {
        const char* name;
        // How the hub answers the second attempt, which asks for the rest of the file. The status
        // below is not sent from here; it selects which progress count the case expects.
        test::FakeHttpServer::Handler second;
        int status;
    } cases[] = {
        {"206 continues the file", test::FakeHub::ranged(weights), 206},
        // A server ignoring the range: the whole file again, counted from the start.
        {"200 rewrites it",
         [weights](const test::ReceivedRequest&) {
             return ScriptedResponse{.chunks = {weights.substr(0, 500), weights.substr(500)},
                                     .chunk_delay = 400ms};
         },
         200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Partial files from an earlier case would change where the first attempt starts. The
        // installed model may stay, since a finished download replaces it.
        fs::remove_all(staging_dir("pyannote-community-1"));
        events_.clear();
        hub_.repo(repo, {{.path = "config.yaml", .content = "pipeline: x\n", .linked = false},
                         {.path = "weights/model.bin", .content = weights}});
        // The first answer breaks off after a quarter of the file.
        hub_.server.on("GET", weights_path,
                       ScriptedResponse{.body = weights.substr(0, 1000), .declared_length = 4000});
        const auto first = download("pyannote-community-1");
        ASSERT_FALSE(first);
        EXPECT_EQ(last_report()["phase"], "failed");
        EXPECT_EQ(last_report()["error"], first.error());
        const auto staging = staging_dir("pyannote-community-1");
        // The resumption rests on this: after a failure the staging folder still holds exactly the
        // bytes that arrived.
        ASSERT_EQ(test::read_file(staging / "weights" / "model.bin"), weights.substr(0, 1000));

        hub_.server.on("GET", weights_path, c.second);
        events_.clear();
        // The request log runs on across both cases, so the count is taken before the second
        // attempt and compared afterwards instead of being checked against a fixed number.
        const auto gets_of_config =
            hub_.server.requests("GET", test::FakeHub::file_path(repo, "config.yaml")).size();
        const auto second = download("pyannote-community-1");
        ASSERT_TRUE(second) << second.error();
        EXPECT_EQ(test::read_file(model_dir("pyannote-community-1") / "weights" / "model.bin"),
                  weights);
        EXPECT_EQ(hub_.server.requests("GET", test::FakeHub::file_path(repo, "config.yaml")).size(),
                  gets_of_config)
            << "a complete file is not asked for again";
        const auto asked = hub_.server.requests("GET", weights_path);
        // The offset comes from the 1000 bytes on disk. Earlier entries in the log belong to
        // previous attempts, hence back().
        EXPECT_EQ(asked.back().header("Range"), "bytes=1000-");

        const std::string id = "pyannote-community-1";
        const auto all = reports();
        ASSERT_GE(all.size(), 4u);
        // config.yaml holds 12 bytes, so the total is 4012. A second attempt reports "recovering"
        // at 0 and again at 12, once the config already on disk is counted as the first of two
        // files.
        const std::uint64_t total = 12 + 4000;
        EXPECT_EQ(all[1], progress(id, "recovering", 0, total, nullptr, 0, 2));
        EXPECT_EQ(all[2], progress(id, "recovering", 12, total, "config.yaml", 1, 2));
        // Starts at the total, so it also keeps that value if no report on the weights lies below
        // it.
        std::uint64_t lowest = total;
        for (const auto& report : all) {
            if (report["phase"] == "downloading" && report["file"] == "weights/model.bin") {
                lowest = std::min<std::uint64_t>(lowest, report["downloaded_bytes"]);
            }
        }
        // With a 200 the file starts over, so the first report is 12 + 500 = 512; had the old
        // offset stayed in the count it would read 12 + 1000 + 500 = 1512. With a 206 the
        // remaining 3000 bytes arrive quickly and the one report is the final 4012.
        if (c.status == 200) {
            EXPECT_EQ(lowest, 12u + 500u) << "the resume offset left the count";
        } else {
            EXPECT_EQ(lowest, total);
        }
        EXPECT_TRUE(hub_.server.requests("GET", "/api/models/pyannote/segmentation-3.0").empty());
        // Looks at the last entry because installed_ collects over both cases.
        EXPECT_EQ(installed_.back(), "speech-analysis");
    }
}

TEST_F(SpeechAnalysisDownload, RequiredFilesAreFetchedAgainOrReportedMissing) {
    save_token();
    const std::string repo = kCommunityRepo;
    const std::string id = "pyannote-community-1";
    const auto staging = staging_dir(id);

    // The listed config disappears from the staging folder while the weights arrive.
    hub_.repo(repo, {{.path = "config.yaml", .content = "pipeline: x\n", .linked = false},
                     {.path = "weights.bin", .content = "wwww"}});
    // Overrides the answer set by repo(). The config is listed first and so is already on disk
    // when this handler runs; deleting it here makes the check for required files, which follows
    // the transfers, find a gap.
    hub_.server.on("GET", test::FakeHub::file_path(repo, "weights.bin"),
                   [staging](const test::ReceivedRequest&) {
                       fs::remove(staging / "config.yaml");
                       return ScriptedResponse{.body = "wwww"};
                   });
    const auto repaired = download(id);
    ASSERT_TRUE(repaired) << repaired.error();
    EXPECT_EQ(test::read_file(model_dir(id) / "config.yaml"), "pipeline: x\n");
    // One request from the normal pass and one from the repair.
    EXPECT_EQ(hub_.server.requests("GET", test::FakeHub::file_path(repo, "config.yaml")).size(),
              2u);
    const auto all = reports();
    const auto at = std::ranges::find(all, "repairing", [](const json& r) { return r["phase"]; });
    ASSERT_NE(at, all.end());
    // The total is 12 + 4 = 16. The config's 12 bytes are gone again, so the repair starts from
    // the 4 bytes of the weights. file_index is null because a repair does not walk the listing.
    EXPECT_EQ(*at, progress(id, "repairing", 4, 16, nullptr, nullptr, 2));
    // The repair publishes no end-of-file event of its own.
    EXPECT_EQ((at + 1)->at("phase"), "installing-model");

    // A required file the repository does not list cannot be repaired.
    hub_.repo(repo, {{.path = "weights.bin", .content = "wwww"}});
    events_.clear();
    const auto incomplete = download(id);
    ASSERT_FALSE(incomplete);
    EXPECT_EQ(incomplete.error(), "Downloaded " + label_of(id) +
                                      " but the required model files are still incomplete: "
                                      "missing config.yaml.");
    EXPECT_EQ(last_report()["phase"], "failed");
    EXPECT_TRUE(fs::exists(staging / "weights.bin")) << "kept for the next attempt";
    // Clears the kept weights.bin, so that the last check of this test concerns the old install
    // and not a leftover in staging.
    fs::remove_all(staging);

    // An empty listed file is made rather than fetched; names with blanks, "#" and "?" reach
    // their own address.
    hub_.repo(repo, {{.path = "config.yaml", .content = "pipeline: y\n"},
                     {.path = "pkg/__init__.py", .content = ""},
                     {.path = "my dir/take #1?.bin", .content = "odd"}});
    const auto odd = download(id);
    ASSERT_TRUE(odd) << odd.error();
    EXPECT_TRUE(fs::is_regular_file(model_dir(id) / "pkg" / "__init__.py"));
    EXPECT_EQ(fs::file_size(model_dir(id) / "pkg" / "__init__.py"), 0u);
    // A size of 0 is known from the probe, so no transfer is needed; the file must still exist, or
    // the model would lack a listed file.
    EXPECT_TRUE(
        hub_.server.requests("GET", test::FakeHub::file_path(repo, "pkg/__init__.py")).empty());
    // Escaping applies to the address alone. On disk the name keeps its blank, "#" and "?".
    EXPECT_EQ(test::read_file(model_dir(id) / "my dir" / "take #1?.bin"), "odd");
    EXPECT_FALSE(fs::exists(model_dir(id) / "weights.bin")) << "the old install is replaced whole";
}

TEST_F(SpeechAnalysisDownload, PyannoteBringsItsSegmentationAndEmbeddingModels) {
    save_token();
    const std::string id = "pyannote-3-1";
    // The main repository supplies nothing but its config. The weights come from the two related
    // repositories, which land in the subfolders "segmentation" and "embedding" of the same model;
    // without them the model would not count as installed.
    hub_.repo("pyannote/speaker-diarization-3.1", {{.path = "config.yaml", .content = "p: 1\n"}});
    hub_.repo("pyannote/segmentation-3.0", {{.path = "config.yaml", .content = "s: 1\n"},
                                            {.path = "pytorch_model.bin", .content = "seg"}});
    hub_.repo("pyannote/wespeaker-voxceleb-resnet34-LM",
              {{.path = "config.yaml", .content = "e: 1\n"},
               {.path = "pytorch_model.bin", .content = "embed"}});
    // Stands for an older install. It has to be written before the download, which must replace
    // the folder and not merge into it.
    test::write_file(model_dir(id) / "left-over.txt", "old");

    const auto reply = download(id);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ((*reply)["installed"], true);
    const auto dir = model_dir(id);
    EXPECT_EQ(test::read_file(dir / "segmentation" / "pytorch_model.bin"), "seg");
    EXPECT_EQ(test::read_file(dir / "embedding" / "pytorch_model.bin"), "embed");
    EXPECT_EQ(test::read_file(dir / "embedding" / "config.yaml"), "e: 1\n");
    EXPECT_FALSE(fs::exists(dir / "left-over.txt"));
    for (const char* related :
         {"pyannote/segmentation-3.0", "pyannote/wespeaker-voxceleb-resnet34-LM"}) {
        const auto listed = hub_.server.requests("GET", std::string("/api/models/") + related);
        ASSERT_EQ(listed.size(), 1u) << related;
        EXPECT_EQ(listed[0].header("Authorization"), "Bearer tok");
    }
    // Picks out the announcement of each related repository. It names the repository in "file" and
    // carries no byte counts.
    std::vector<json> related;
    for (const auto& report : reports()) {
        if (report["phase"] == "downloading-related-assets") {
            related.push_back(report);
        }
    }
    EXPECT_EQ(related, (std::vector<json>{
                           progress(id, "downloading-related-assets", 0, 0,
                                    "pyannote/segmentation-3.0", nullptr, nullptr),
                           progress(id, "downloading-related-assets", 0, 0,
                                    "pyannote/wespeaker-voxceleb-resnet34-LM", nullptr, nullptr)}));
    EXPECT_EQ(installed_, std::vector<std::string>{"speech-analysis"});
    EXPECT_EQ(events_.count("model-download-progress"), 0u) << "not shared with dictation";
}

TEST_F(SpeechAnalysisDownload, ARuntimeThatCannotBeSetUpLeavesTheModelInstalled) {
    // Neither repository is gated, so this test runs without a saved token.
    hub_.repo(kSortformerRepo, {{.path = "config.json", .content = "{}"},
                                {.path = "model.safetensors", .content = "w"}});
    hub_.repo("mlx-community/gemma-4-e2b-it-4bit", {{.path = "config.json", .content = "{}"},
                                                    {.path = "model.safetensors", .content = "w"}});
    const struct {
        const char* id;
        // A pointer to member says which of the three installers fails, letting one loop cover
        // different runtimes.
        commands::RuntimeInstaller commands::SpeechAnalysisRuntimeInstallers::*failing;
        std::string_view file;
        // Chooses between the two ways to fail: an error returned as a value is passed on
        // unchanged, while an exception is caught and wrapped in a message that names the runtime.
        bool throws;
        std::string text;
    } cases[] = {
        {"mlx-sortformer-4spk-v1", &commands::SpeechAnalysisRuntimeInstallers::mlx_audio,
         "mlx-audio runtime", false, "mlx-audio could not be installed"},
        // Its engine is MLX, yet it runs in the Gemma environment.
        {"gemma4-e2b-audio-mlx", &commands::SpeechAnalysisRuntimeInstallers::gemma_audio,
         "Gemma audio Python runtime", true,
         "Failed to join Gemma audio runtime setup task: task panicked: pip vanished"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        installed_.clear();
        // Resets all three, so the installer that failed in the previous case works again before
        // this case breaks its own.
        installers_ = {.gemma_audio = recorded("gemma"),
                       .speech_analysis = recorded("speech-analysis"),
                       .mlx_audio = recorded("mlx-audio")};
        installers_.*c.failing =
            [throws = c.throws](platform::EventSink*) -> std::expected<void, std::string> {
            if (throws) {
                throw std::runtime_error("pip vanished");
            }
            return std::unexpected(std::string("mlx-audio could not be installed"));
        };
        // The commands must be opened again to pick up the changed installers.
        open();
        events_.clear();
        const auto reply = download(c.id);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), c.text);
        // The model itself is complete in its final folder: runtime setup comes after the files
        // are installed, and its failure does not undo them.
        EXPECT_TRUE(missing_speech_analysis_model_files(c.id, model_dir(c.id)).empty());
        const auto all = reports();
        ASSERT_GE(all.size(), 2u);
        EXPECT_EQ(all[all.size() - 2],
                  progress(c.id, "installing-runtime", 0, 0, c.file, nullptr, nullptr));
        EXPECT_EQ(all.back(),
                  progress(c.id, "failed", 0, 0, "runtime setup", nullptr, nullptr, c.text));
        EXPECT_EQ(events_.count("model-download-complete"), 0u);
        // The failing installer does not record itself, so an empty list means that no other one
        // was called.
        EXPECT_TRUE(installed_.empty()) << "no other environment is built";
    }
}

TEST_F(SpeechAnalysisDownload, ACancelledTransferLeavesNothingBehind) {
    const std::string id = "mlx-qwen3-asr";
    const std::string repo = kQwenRepo;
    const auto weights = test::FakeHub::file_path(repo, "model.safetensors");
    hub_.repo(repo, {{.path = "config.json", .content = "{}"},
                     {.path = "model.safetensors", .content = "weights!"}});
    // The first transfer sends half and then hangs; the next one is whole.
    hub_.server.on(
        "GET", weights,
        std::vector<ScriptedResponse>{{.chunks = {"weig"}, .stall = true}, {.body = "weights!"}});
    // The stalled download would block the test, so it runs on its own thread while this one
    // watches the staging folder and cancels.
    auto running = std::async(std::launch::async, [this, id] { return download(id); });
    const auto partial = staging_dir(id) / "model.safetensors";
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // Waits until exactly the 4 bytes of "weig" are on disk, so the cancellation hits a transfer
    // in progress. Existence is tested first because file_size throws for a missing path. The
    // deadline, shared with the wait further down, keeps a broken download from looping forever.
    while (!(fs::exists(partial) && fs::file_size(partial) == 4) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(fs::file_size(partial), 4u);

    // The stalled transfer publishes nothing while it hangs, so an unchanged count shows that the
    // refused second request was silent.
    const auto events_before = events_.events().size();
    const auto twice = download(id);
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error(), label_of(id) + " is already downloading.");
    EXPECT_EQ(events_.events().size(), events_before);

    const auto cancelled = call("cancel_speech_analysis_download", {{"modelId", id}});
    ASSERT_TRUE(cancelled) << cancelled.error();
    EXPECT_EQ(json(*cancelled), nullptr);
    // The moment the id is free, a new download of it keeps its own staging folder.
    while (downloads_->contains(id) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    const auto again = download(id);
    // The first result is collected after the second download, so the two may overlap in their
    // last steps.
    const auto first = running.get();
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error(), "Download cancelled.");
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(test::read_file(model_dir(id) / "model.safetensors"), "weights!");

    // The reports of two downloads share this list, so the phases are searched for and not taken
    // by position.
    const auto all = reports();
    const auto cancelling =
        std::ranges::find(all, "cancelling", [](const json& r) { return r["phase"]; });
    ASSERT_NE(cancelling, all.end());
    const auto ended =
        std::ranges::find(all, "cancelled", [](const json& r) { return r["phase"]; });
    ASSERT_NE(ended, all.end());
    // The cancelled report goes back to 0 bytes, although 4 had arrived.
    EXPECT_EQ(*ended, progress(id, "cancelled", 0, 0, nullptr, nullptr, nullptr));
    // This model also belongs to the dictation list, which therefore has to hear of the
    // cancellation.
    EXPECT_EQ(events_.payloads("model-download-cancelled"), std::vector<json>{json(id)});
    EXPECT_EQ(json(*call("get_active_speech_analysis_downloads")), json::array());
    EXPECT_FALSE(fs::exists(staging_dir(id)));
}

TEST_F(SpeechAnalysisDownload, ACancelEndsWithCancelledAndFreesTheId) {
    const std::string id = "mlx-sortformer-4spk-v1";
    const auto weights = test::FakeHub::file_path(kSortformerRepo, "model.safetensors");
    hub_.repo(kSortformerRepo, {{.path = "config.json", .content = "{}"},
                                {.path = "model.safetensors", .content = "weights!"}});
    // A single answer and no sequence: this test starts no second download.
    hub_.server.on("GET", weights, ScriptedResponse{.chunks = {"weig"}, .stall = true});
    auto running = std::async(std::launch::async, [this, id] { return download(id); });
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // Waits for the request alone and not for bytes on disk, so the cancellation may also arrive
    // before the first chunk is written.
    while (hub_.server.requests("GET", weights).empty() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(call("cancel_speech_analysis_download", {{"modelId", id}}));
    const auto reply = running.get();
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "Download cancelled.");
    // The last event must be "cancelled"; a "failed" from the aborted transfer would tell the user
    // of an error that is none.
    EXPECT_EQ(last_report(), progress(id, "cancelled", 0, 0, nullptr, nullptr, nullptr));
    EXPECT_FALSE(fs::exists(staging_dir(id)));
    EXPECT_FALSE(fs::exists(model_dir(id)));
    EXPECT_EQ(json(*call("get_active_speech_analysis_downloads")), json::array());
    EXPECT_EQ(events_.count("model-download-cancelled"), 0u) << "not shared with dictation";
}

// Checks the helper functions directly, without the hub or the fixture.
TEST(SpeechAnalysisDownloadTexts, PathsMessagesAndTheSharedProgress) {
    // The slash separates path segments and stays, even doubled or at the end, as do letters,
    // digits and "-", ".", "_", "~". Other characters become percent codes: in "take #1?.bin" the
    // blank turns into %20, "#" into %23 and "?" into %3F. A literal "%" becomes %25, so it cannot
    // be read as the start of a code.
    const struct {
        std::string_view path;
        std::string_view escaped;
    } paths[] = {
        {"dir with blank/file name.bin", "dir%20with%20blank/file%20name.bin"},
        {"take #1?.bin", "take%20%231%3F.bin"},
        {"100%/a+b=c&d", "100%25/a%2Bb%3Dc%26d"},
        {"a//b/", "a//b/"},
        {"Model-1.0_final~x.safetensors", "Model-1.0_final~x.safetensors"},
    };
    for (const auto& c : paths) {
        EXPECT_EQ(commands::escape_spaces_in_repo_path(c.path), c.escaped) << c.path;
    }
    EXPECT_EQ(commands::incomplete_model_files_message("Pyannote", {"config.yaml", "a/b.bin"}),
              "Downloaded Pyannote but the required model files are still incomplete: missing "
              "config.yaml, a/b.bin.");

    test::EventRecorder events;
    const auto stt = models::default_stt_model_services(nullptr);
    // Three calls give two events. 30 of 20 bytes reads 150 percent, so the value is not capped; a
    // total of 0 gives 0.0 instead of a division by zero; the pyannote model is not part of
    // dictation and publishes nothing.
    commands::emit_sidecar_model_download_progress(events, *stt, "mlx-qwen3-asr", 30, 20);
    commands::emit_sidecar_model_download_progress(events, *stt, "mlx-qwen3-asr", 5, 0);
    commands::emit_sidecar_model_download_progress(events, *stt, "pyannote-3-1", 5, 10);
    EXPECT_EQ(events.payloads("model-download-progress"),
              (std::vector<json>{{{"model_id", "mlx-qwen3-asr"},
                                  {"downloaded", 30},
                                  {"total", 20},
                                  {"percentage", 150.0}},
                                 {{"model_id", "mlx-qwen3-asr"},
                                  {"downloaded", 5},
                                  {"total", 0},
                                  {"percentage", 0.0}}}));
}

}  // namespace
}  // namespace wim_dax::speech_analysis
