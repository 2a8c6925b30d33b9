// The built-in recogniser's Whisper Base file, made by the program itself: by the set-up's
// `wim_dax speech-asset` once into the resource folder, and by the running program at its first
// start when neither place holds it, with the built-in row's progress seen by a page. A hub with
// other bytes or none, or a data drive without the room, leaves nothing and the built-in rows
// say why; the base row and the asset never fetch the same weights twice. The hub's files come
// from the fixture cache, served on 127.0.0.1 as the hub serves them.
#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <algorithm>
#include <future>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cli/regression/regression_metrics.h"
#include "local_api_fixture.h"
#include "models/builtin_speech_asset.h"
#include "models/hub_checkpoint_download.h"
#include "placed_whisper.h"
#include "settings_store_file.h"
#include "speech_asset_resources.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/eventually.h"
#include "support/fake_http_server.h"
#include "support/file_bytes.h"
#include "support/free_ports.h"
#include "support/process.h"
#include "support/real_voice.h"
#include "support/small_tmpfs.h"
#include "support/test_bridge_app.h"
#include "test_bridge/bridge_client.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Json = nlohmann::json;

// The routes, file sizes and stamp text that the tests expect are built from this pin, so the fake
// hub and the program agree on one repository and revision.
const models::PinnedHubSource& checkpoint() {
    return models::speech_asset_source().checkpoint;
}

std::string revision_route() {
    return fmt::format("/api/models/{}/revision/{}", checkpoint().repo_id, checkpoint().revision);
}

// The hub, holding back its answer to the first request (the commit's) until let go.
class HeldHub {
public:
    explicit HeldHub(const fs::path& files) : hub_(checkpoint(), files) {
        // This replaces the hub's own answer on the commit route. The handler copies a
        // shared_future, so several requests can wait on the same release, and a request that
        // comes after it is answered at once.
        hub_.server().on("GET", revision_route(),
                         [held = let_go_.get_future().share()](const test::ReceivedRequest&) {
                             // The wait is bounded: after 120 seconds the commit is answered even
                             // if nobody let go, so a test has to reach let_go() within that time
                             // of the first request for the hold to mean anything.
                             held.wait_for(120s);
                             return test::ScriptedResponse{
                                 .body = fmt::format(R"({{"sha":"{}"}})", checkpoint().revision)};
                         });
    }
    // The destructor body runs before the members are destroyed, so a handler still waiting is
    // freed before hub_ is torn down, also when a failed ASSERT leaves the test early.
    ~HeldHub() { let_go(); }

    std::string base_url() const { return hub_.base_url(); }
    test::FakeHttpServer& server() { return hub_.server(); }
    void let_go() {
        // A second set_value on a promise throws std::future_error, and the destructor calls this
        // again after a test already has. The flag is a plain bool, so let_go() belongs to the
        // test's thread.
        if (!gone_) {
            gone_ = true;
            let_go_.set_value();
        }
    }

private:
    std::promise<void> let_go_;
    bool gone_ = false;
    test::PinnedHubServer hub_;
};

// A page of the running program on the test bridge: its commands' results and every event it
// was sent meanwhile.
class Page {
public:
    // Opens the connection, introduces the page with the program's token and reads one message as
    // the reply. That message bypasses read_until and is therefore not kept in events_. ASSERT
    // cannot be used in a constructor, so a failed handshake is recorded and the test runs on.
    explicit Page(test::TestBridgeApp& app) : client_(app.port(), app.origin()) {
        EXPECT_TRUE(client_.open());
        client_.send({{"type", "hello"}, {"token", app.bridge()["token"]}, {"label", "main"}});
        EXPECT_TRUE(client_.receive().message) << app.output();
    }

    // The command's id, for `result`.
    int send(const std::string& command, const Json& args = Json::object()) {
        // Ids count up from 1 and tie a result to its command. Nothing is read here, so a caller
        // can act between sending a command and waiting for its result.
        client_.send({{"type", "invoke"}, {"id", ++last_id_}, {"cmd", command}, {"args", args}});
        return last_id_;
    }

    // Events that arrive during the wait are kept for payloads(). When the limit passes or the
    // connection ends, the result is a null Json, which no check for a status of "ok" accepts.
    Json result(int id, std::chrono::milliseconds limit = 60s) {
        Json result;
        read_until(
            [&](const Json& message) {
                // A result with another id is read and dropped, so of two commands under way, the
                // one answered first has to be waited for first.
                if (message["type"] == "result" && message["id"] == id) {
                    result = message;
                    return true;
                }
                return false;
            },
            limit);
        return result;
    }

    Json invoke(const std::string& command, const Json& args = Json::object()) {
        return result(send(command, args));
    }

    // Whether `event` came with `payload` within `limit`.
    bool wait_for_event(const std::string& event, const Json& payload,
                        std::chrono::milliseconds limit) {
        // Only messages not yet read are looked at: an event that an earlier result() or invoke()
        // already took in is in events_ and is not found here.
        return read_until(
            [&](const Json& message) {
                // The name is compared first because results carry no payload: the lookup on a
                // const Json needs the key to be there.
                return message.value("event", "") == event && message["payload"] == payload;
            },
            limit);
    }

    // The payloads of every `event` seen so far.
    std::vector<Json> payloads(const std::string& event) const {
        // This reads nothing from the connection. It covers what earlier waits took in, so a test
        // first waits for something that comes after the events it wants to see.
        std::vector<Json> found;
        for (const auto& message : events_) {
            if (message.value("event", "") == event) {
                found.push_back(message["payload"]);
            }
        }
        return found;
    }

    // The phases of the artifact records (of `artifact_id` alone when given) in the order they
    // first came.
    std::vector<std::string> phases(std::string_view artifact_id = {}) const {
        // Only neighbouring repeats are merged, so a phase that returns is listed again:
        // downloading, downloading, verifying, downloading gives downloading, verifying,
        // downloading. Without an artifact id the records of all artifacts run through one list.
        std::vector<std::string> seen;
        for (const auto& record : payloads("artifact-download-progress")) {
            if (!artifact_id.empty() && record["artifact_id"] != artifact_id) {
                continue;
            }
            if (seen.empty() || seen.back() != record["phase"]) {
                seen.push_back(record["phase"]);
            }
        }
        return seen;
    }

private:
    // The common loop behind result() and wait_for_event(): reads messages in order, keeps the
    // events, and stops at the first message that `done` accepts. False means either that the
    // limit passed or that the connection gave no more.
    bool read_until(const std::function<bool(const Json&)>& done,
                    std::chrono::milliseconds limit = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            // Each receive waits a second at most, so that the deadline is looked at on a silent
            // connection too. The whole wait can therefore overrun its limit by about a second.
            const auto got = client_.receive(1s);
            if (!got.message) {
                if (got.timed_out) {
                    continue;
                }
                return false;
            }
            // Kept before `done` is asked, so the event that ends a wait is itself among the
            // payloads afterwards.
            if (got.message->contains("event")) {
                events_.push_back(*got.message);
            }
            if (done(*got.message)) {
                return true;
            }
        }
        return false;
    }

    test::BridgeClient client_;
    std::vector<Json> events_;
    int last_id_ = 0;
};

// Asks the program for its model list anew on each call, so the row shows the state at that
// moment. A row that is missing fails the test but does not stop it, and gives a null Json.
Json row(Page& page, std::string_view id) {
    const auto listed = page.invoke("get_available_models");
    for (const auto& model : listed["data"]) {
        if (model["id"] == id) {
            return model;
        }
    }
    ADD_FAILURE() << id << " is not listed: " << listed.dump();
    return {};
}

// Every name below `folder`, or none when it is not there.
std::vector<std::string> names_below(const fs::path& folder) {
    // The error_code overload turns a missing folder into an empty walk instead of an exception.
    // Folders are listed as well as files, so a checkpoint folder left behind would show up, and
    // the names are sorted because a directory is walked in no fixed order.
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ignored)) {
        names.push_back(fs::relative(entry.path(), folder).string());
    }
    std::ranges::sort(names);
    return names;
}

// A hub address that refuses every connection: its port stays bound, so that no other test's
// server picks it up meanwhile.
std::string closed_hub() {
    // Static, so the port is chosen at the first call and held until the test process ends; later
    // calls give the same address.
    static const test::HeldLoopbackPort held;
    return fmt::format("http://127.0.0.1:{}", held.port());
}

// Sets up a home whose resource folder lacks the asset, and names the three places the file can
// be: shared() in the resource folder, own() in the data folder, and base_row_file() where the
// model list keeps its base row. The programs take their surroundings from the environment set
// through home_, so a variable has to be set before the start it is meant for.
class BuiltinWhisperAsset : public ::testing::Test {
protected:
    void SetUp() override {
        // The socket does not exist, so the programs find no session bus and the local API's token
        // stays out of any keyring.
        home_.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        home_.unset_env("WIM_DAX_BUILTIN_RECOGNISER");
        home_.set_env("WIM_DAX_RESOURCE_DIR",
                      test::resources_without_the_asset(home_.root() / "app").string());
        // A missing cache ends SetUp with a fatal failure, and GoogleTest then skips the test's
        // body.
        const auto files = test::real_hub_files(checkpoint());
        ASSERT_TRUE(files) << files.error();
        files_ = *files;
    }

    fs::path data_dir() const { return home_.data_dir() / "com.tavrolin.wimdax"; }

    // jfk.wav sent to the local API of a start with the built-in recogniser and no hub.
    std::string heard_by_the_builtin_recogniser() {
        // Runs a second, headless program on the same data folder, so the caller has to quit the
        // first one before. The settings are written before the start, and the program must also
        // end cleanly on SIGTERM.
        const auto port = test::free_loopback_ports(1).front();
        test::write_settings_store(data_dir(), [&](Json& s) {
            test::offline_dictation(s);
            s["http_api_enabled"] = true;
            s["http_api_port"] = port;
            s["http_api_token"] = test::kLocalApiToken;
        });
        home_.set_env("WIM_DAX_HF_BASE_URL", "http://127.0.0.1:9");
        test::BackgroundProcess headless({WIM_DAX_BINARY, "--headless"});
        EXPECT_TRUE(headless.wait_for_output("http_api: listening on", 60s)) << headless.output();
        const auto [status, body] =
            test::LocalApi(port).transcribe(test::read_file(test::jfk_recording()));
        headless.send_signal(SIGTERM);
        EXPECT_EQ(headless.wait(test::kQuitWait), 0) << headless.output();
        // When the request fails the answer's body is returned in place of the text, so the
        // caller's comparison fails with the server's message in view.
        return status == 200 ? Json::parse(body)["text"].get<std::string>() : body;
    }
    fs::path shared() const {
        return home_.root() / "app" / "resources" / "models" / "speech" / "ggml-base.bin";
    }
    fs::path own() const { return data_dir() / "models" / "speech" / "ggml-base.bin"; }
    fs::path base_row_file() const { return data_dir() / "models" / "stt" / "ggml-base.bin"; }

    // The set-up's command, with the hub at `hub`.
    test::ProcessResult set_up(const std::string& hub) {
        // The address stays in the environment until the next set_up() or start() replaces it.
        home_.set_env("WIM_DAX_HF_BASE_URL", hub);
        return test::run_process({WIM_DAX_BINARY, "speech-asset"});
    }

    // The asset made by the set-up from the cached files, in the resource folder.
    void make_shared_asset() {
        // The hub lives only as long as this call, so whatever a test starts afterwards cannot
        // fetch from it.
        test::PinnedHubServer hub(checkpoint(), files_);
        const auto made = set_up(hub.base_url());
        ASSERT_EQ(made.exit_code, 0) << made.output;
        ASSERT_TRUE(fs::is_regular_file(shared()));
    }

    std::unique_ptr<test::TestBridgeApp> start(const std::string& hub) {
        home_.set_env("WIM_DAX_HF_BASE_URL", hub);
        // Readiness is only an EXPECT here, because ASSERT needs a function that returns void. The
        // tests assert ready() again to stop when the program did not come up.
        auto app =
            std::make_unique<test::TestBridgeApp>(WIM_DAX_BINARY, home_, home_.root() / "b.json");
        EXPECT_TRUE(app->ready()) << app->output();
        return app;
    }

    test::TempHome home_;
    // The folder of cached hub files. Tests share it and may hard-link into it, so nothing may be
    // written through those links.
    fs::path files_;
};

// The failed attempt comes first so that the successful one also shows that nothing left over gets
// in its way. The third run meets a server that only records requests.
TEST_F(BuiltinWhisperAsset, TheSetUpMakesItOnceAndThenNeedsNoNetwork) {
    const auto offline = set_up(closed_hub());
    EXPECT_EQ(offline.exit_code, 1);
    EXPECT_NE(offline.output.find("Wim Dax fetches it at its first start."), std::string::npos)
        << offline.output;
    EXPECT_EQ(names_below(shared().parent_path()), std::vector<std::string>{})
        << "nothing is left of an attempt without a hub";

    make_shared_asset();
    EXPECT_EQ(names_below(shared().parent_path()),
              (std::vector<std::string>{"ggml-base.bin", "ggml-base.bin.stamp"}))
        << "the checkpoint is gone once the file is made";
    // The += appends to the file name itself and gives ggml-base.bin.stamp; /= would name a file
    // inside a folder called ggml-base.bin.
    EXPECT_EQ(test::read_file(fs::path(shared()) += ".stamp"),
              fmt::format("{} f16\n", checkpoint().revision));
    // A file of Whisper Base in f16: its header and about half the checkpoint's f32 weights.
    EXPECT_EQ(test::read_file(shared()).substr(0, 4), "lmgg");
    EXPECT_GT(fs::file_size(shared()), 140'000'000u);

    test::FakeHttpServer watched;
    const auto again = set_up(watched.base_url());
    EXPECT_EQ(again.exit_code, 0) << again.output;
    EXPECT_NE(again.output.find("The speech asset is ready at"), std::string::npos);
    EXPECT_TRUE(watched.requests().empty()) << "a stamped asset is not fetched again";
}

TEST_F(BuiltinWhisperAsset, TheFirstStartMakesItFromTheHubWhileAPageWatches) {
    // The hub answers once the page listens, so that the page sees the download from its start.
    HeldHub hub(files_);
    const auto app = start(hub.base_url());
    ASSERT_TRUE(app->ready());
    Page page(*app);
    hub.let_go();
    // This wait also gathers the progress records that the checks below read. Its limit is long
    // because it spans both the download and the conversion.
    ASSERT_TRUE(page.wait_for_event("model-download-complete", models::kBuiltinSpeechRowId, 600s))
        << app->output();

    const auto records = page.payloads("artifact-download-progress");
    ASSERT_FALSE(records.empty());
    for (const auto& record : records) {
        EXPECT_EQ(record["domain"], "stt");
        EXPECT_EQ(record["artifact_id"], models::kBuiltinSpeechRowId) << record.dump();
    }
    const auto phases = page.phases();
    // phases() lists a phase again when another came between, so this counts three separate
    // stretches of verifying, however many records each of them had.
    EXPECT_EQ(std::ranges::count(phases, "verifying"), 3) << Json(phases).dump();
    // Guards the iterator arithmetic below: end() - 2 needs two elements.
    ASSERT_GE(phases.size(), 2u);
    EXPECT_EQ((std::vector<std::string>(phases.end() - 2, phases.end())),
              (std::vector<std::string>{"converting", "complete"}));
    EXPECT_FALSE(page.payloads("model-download-progress").empty()) << "the model list's own";
    EXPECT_EQ(names_below(own().parent_path()),
              (std::vector<std::string>{"ggml-base.bin", "ggml-base.bin.stamp"}));
    // A running program puts the file it makes into its data folder; only the set-up's command
    // fills the resource folder.
    EXPECT_FALSE(fs::exists(shared()));
    EXPECT_EQ(row(page, models::kBuiltinSpeechRowId)["description"],
              "Whisper Base, built into Wim Dax and run on this computer. Wim Dax fetches it once, "
              "by itself.");
    // The program has to be gone before the headless one starts on the same data folder.
    EXPECT_EQ(app->quit(), 0) << app->output();
    // The next start hears with it, the hub gone.
    EXPECT_EQ(cli::regression::normalize_for_match(heard_by_the_builtin_recogniser()),
              test::kJfkSentence);
}

TEST_F(BuiltinWhisperAsset, QuittingWhileItIsFetchedEndsTheProgramWithoutTheFile) {
    test::PinnedHubServer hub(checkpoint(), files_);
    // The weights' route sends 1 MiB of zeros and then stalls, which keeps the download under way
    // for as long as the test needs. The hub's other routes answer as usual.
    hub.server().on("GET",
                    fmt::format("/{}/resolve/{}/model.safetensors", checkpoint().repo_id,
                                checkpoint().revision),
                    test::ScriptedResponse{.content_type = "application/octet-stream",
                                           .chunks = {std::string(1 << 20, '\0')},
                                           .stall = true});
    const auto app = start(hub.base_url());
    ASSERT_TRUE(app->ready());
    // Quitting only after the weights were asked for makes sure that the quit falls into the
    // download and not before it.
    ASSERT_TRUE(test::eventually(
        [&] {
            return !hub.server()
                        .requests("GET", fmt::format("/{}/resolve/{}/model.safetensors",
                                                     checkpoint().repo_id, checkpoint().revision))
                        .empty();
        },
        60s));
    EXPECT_EQ(app->quit(), 0) << app->output();
    // Released only after the program has ended, so the quit cannot have been helped by the
    // transfer coming to its end.
    hub.server().release_stalls();
    EXPECT_FALSE(fs::exists(own())) << app->output();
    EXPECT_FALSE(fs::exists(shared()));
}

// `name` becomes the end of the test's name, so it may hold only letters, digits and underscores.
// `reason` is the part of the row's sentence that tells the cases apart.
struct FailedHub {
    const char* name;
    bool other_bytes;  // else nothing answers
    const char* reason;
};

// GoogleTest finds this by its name and argument type; without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const FailedHub& hub, std::ostream* out) {
    *out << hub.name;
}

class BuiltinWhisperAssetFailure : public BuiltinWhisperAsset,
                                   public ::testing::WithParamInterface<FailedHub> {};

TEST_P(BuiltinWhisperAssetFailure, LeavesNothingAndTheBuiltInRowsSayWhy) {
    // The hub is set up in both cases, but the program is pointed at it only for OtherBytes. The
    // false config.json takes its length from files[0], so that entry has to be config.json; with
    // the length right, only the digest can tell the bytes apart.
    test::PinnedHubServer hub(checkpoint(), files_);
    // As long as the pinned config.json, other bytes.
    hub.server().on(
        "GET",
        fmt::format("/{}/resolve/{}/config.json", checkpoint().repo_id, checkpoint().revision),
        test::ScriptedResponse{.body = std::string(checkpoint().files[0].size, '{')});
    const auto app = start(GetParam().other_bytes ? hub.base_url() : closed_hub());
    ASSERT_TRUE(app->ready());
    ASSERT_TRUE(app->printed("The built-in recogniser's Whisper model could not be made", 60s, 1))
        << app->output();
    Page page(*app);
    // Both rows stand for the same recogniser, so both must carry the sentence. Its beginning and
    // end are fixed and the reason stands in the brackets between them.
    for (const auto id : {"apple-speech-analyzer", "apple-speech-progressive"}) {
        const auto sentence = row(page, id)["description"].get<std::string>();
        EXPECT_TRUE(sentence.starts_with(
            "The Whisper model of the built-in recogniser could not be fetched ("))
            << sentence;
        EXPECT_NE(sentence.find(GetParam().reason), std::string::npos) << sentence;
        EXPECT_TRUE(
            sentence.ends_with("); until then pocketsphinx hears US English dictations, "
                               "and Wim Dax tries again at its next start."))
            << sentence;
    }
    EXPECT_EQ(app->quit(), 0) << app->output();
    EXPECT_FALSE(fs::exists(own().parent_path())) << "nothing is left of the attempt";
    // With other bytes, the mismatch in config.json must end the attempt before the large weights
    // are requested. Without a hub the list is empty because this server was never addressed.
    EXPECT_TRUE(hub.server()
                    .requests("GET", fmt::format("/{}/resolve/{}/model.safetensors",
                                                 checkpoint().repo_id, checkpoint().revision))
                    .empty());
}

// The last argument names the cases, giving for example
// Hub/BuiltinWhisperAssetFailure.LeavesNothingAndTheBuiltInRowsSayWhy/OtherBytes.
INSTANTIATE_TEST_SUITE_P(Hub, BuiltinWhisperAssetFailure,
                         ::testing::Values(FailedHub{"OtherBytes", true, "SHA-256 mismatch"},
                                           FailedHub{"NoHub", false, "Could not reach 127.0.0.1"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BuiltinWhisperAsset, TheBaseRowIsTakenFromTheAssetWithoutAskingTheHub) {
    make_shared_asset();
    test::FakeHttpServer watched;
    const auto app = start(watched.base_url());
    ASSERT_TRUE(app->ready());
    Page page(*app);
    const auto result = page.invoke("download_model", {{"modelId", "base"}});
    EXPECT_EQ(result["status"], "ok") << result.dump();
    // With no downloading, verifying or converting before it, the single phase shows that the file
    // was taken over whole.
    EXPECT_EQ(page.phases(), std::vector<std::string>{"complete"});
    EXPECT_TRUE(row(page, "base")["is_downloaded"].get<bool>());
    EXPECT_EQ(app->quit(), 0) << app->output();
    // equivalent() compares the files behind the two paths and not their contents, so a copy would
    // fail here.
    EXPECT_TRUE(fs::equivalent(base_row_file(), shared())) << "a hard link on one drive";
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(watched.requests().empty()) << watched.requests().front().path;
}

TEST_F(BuiltinWhisperAsset, ABaseRowDownloadWhileItIsMadeWaitsAndTakesIt) {
    HeldHub hub(files_);
    const auto app = start(hub.base_url());
    ASSERT_TRUE(app->ready());
    // The first request is the commit's, which the hub holds back, so from here on the asset's
    // making is known to be waiting.
    ASSERT_TRUE(hub.server().wait_for_requests(1, 60s)) << "the asset's making has begun";
    Page page(*app);
    // Sent without waiting: the answer depends on the hub, which is let go only on the next line,
    // so invoke() would block here.
    const auto download = page.send("download_model", {{"modelId", "base"}});
    hub.let_go();
    const auto result = page.result(download, 600s);
    EXPECT_EQ(result["status"], "ok") << result.dump();
    // Filtered by id because the asset's own making sends records for the built-in row to the same
    // page meanwhile.
    EXPECT_EQ(page.phases("base"), std::vector<std::string>{"complete"});
    EXPECT_EQ(app->quit(), 0) << app->output();
    EXPECT_TRUE(fs::equivalent(base_row_file(), own()));
    EXPECT_EQ(hub.server()
                  .requests("GET", fmt::format("/{}/resolve/{}/model.safetensors",
                                               checkpoint().repo_id, checkpoint().revision))
                  .size(),
              1u)
        << "the weights are fetched once";
}

TEST_F(BuiltinWhisperAsset, TheFirstStartTakesTheBaseRowsFileInsteadOfFetching) {
    make_shared_asset();
    // No program has run in this home yet, so the folder has to be made first. The rename moves
    // only the model file; its stamp stays in the resource folder without it.
    fs::create_directories(base_row_file().parent_path());
    fs::rename(shared(), base_row_file());  // the base row downloaded, the asset not made
    test::FakeHttpServer watched;
    const auto app = start(watched.base_url());
    ASSERT_TRUE(app->ready());
    // No page is connected in this test, so the log line is what tells that the file is in place.
    ASSERT_TRUE(app->printed("The built-in recogniser's Whisper model is ready at", 60s, 1))
        << app->output();
    EXPECT_TRUE(fs::equivalent(own(), base_row_file()));
    EXPECT_EQ(app->quit(), 0) << app->output();
    EXPECT_TRUE(watched.requests().empty()) << watched.requests().front().path;
}

// The bytes in use on the drive that holds `folder`.
std::uint64_t used_bytes(const fs::path& folder) {
    // The word struct is needed because a function has the same name. The braces zero the fields,
    // so a failed call gives 0 bytes besides the failed check.
    struct statvfs space {};
    EXPECT_EQ(::statvfs(folder.c_str(), &space), 0);
    // Blocks in all less free blocks, times the block size: 16384 blocks with 16000 free at 4096
    // bytes each give 384 * 4096 = 1572864 bytes.
    return static_cast<std::uint64_t>(space.f_blocks - space.f_bfree) * space.f_frsize;
}

// The first start with its data folder on a drive too small for Whisper Base.
class DownloadBounded : public BuiltinWhisperAsset {};

TEST_F(DownloadBounded, TheFirstStartOnASmallDriveSaysSoAndLeavesItAsItFoundIt) {
    // Mounted before anything is written, since a mount hides what the folder held. `drive` is
    // declared before the program and the hub, so it is destroyed after them.
    auto drive = test::SmallTmpfs::mount(data_dir(), 64);
    if (!drive) {
        GTEST_SKIP() << "A tmpfs could not be mounted over the data folder (" << drive.error()
                     << "); the test needs root.";
    }
    const auto port = test::free_loopback_ports(1).front();
    test::write_settings_store(data_dir(), [&](Json& s) {
        s["http_api_enabled"] = true;
        s["http_api_port"] = port;
        s["http_api_token"] = test::kLocalApiToken;
    });
    test::PinnedHubServer hub(checkpoint(), files_);
    const auto app = start(hub.base_url());
    ASSERT_TRUE(app->ready());
    ASSERT_TRUE(app->printed("The built-in recogniser's Whisper model could not be made", 60s, 1))
        << app->output();

    Page page(*app);
    const auto sentence = row(page, models::kBuiltinSpeechRowId)["description"].get<std::string>();
    // The two searches leave out the number between "it needs " and " MB more.", which depends on
    // how much of the drive is already in use.
    EXPECT_NE(sentence.find(
                  fmt::format("(There is not enough free space in {} for Whisper Base: it needs ",
                              own().parent_path().string())),
              std::string::npos)
        << sentence;
    EXPECT_NE(sentence.find(" MB more.); until then pocketsphinx hears"), std::string::npos)
        << sentence;
    // Not even the commit was asked for, so the check for room comes before the first request.
    EXPECT_TRUE(hub.server().requests().empty()) << "nothing is fetched without the room";
    EXPECT_FALSE(fs::exists(own().parent_path())) << Json(names_below(data_dir())).dump();
    EXPECT_LT(used_bytes(data_dir()), 8u << 20) << "only the program's small files";

    // A settings change that reaches the disk shows that the program still works on this drive
    // after the refusal.
    const auto [status, body] =
        test::LocalApi(port).post("/v1/settings/command", R"({"key":"app_theme","value":"dark"})");
    EXPECT_EQ(status, 200) << body;
    const auto store = data_dir() / "settings_store.json";
    EXPECT_TRUE(test::eventually(
        [&] {
            // With exceptions off, a file caught half written parses to a discarded value, and
            // eventually() simply looks again.
            const auto saved = Json::parse(test::read_file(store), nullptr, false);
            return !saved.is_discarded() && saved["settings"]["app_theme"] == "dark";
        },
        30s))
        << test::read_file(store);
    EXPECT_EQ(app->quit(), 0) << app->output();
}

// A checkpoint kept from an earlier attempt is checked against its pinned digests before it is
// used again: one whose config.json names 2147483647 encoder layers once ended the set-up in
// std::bad_alloc and left the built-in row "downloading" at every start. Now only the damaged
// file is fetched again, and without a hub the row says what happens next.
class ConverterRanges : public BuiltinWhisperAsset {
protected:
    // The checkpoint's folder as an attempt keeps it below `models`, with that config.json.
    void keep_damaged_checkpoint(const fs::path& models) {
        // Asks the program's own function for the folder, so the planted checkpoint lies where the
        // next attempt looks for it.
        const auto folder = models::hub_checkpoint_dir(models, checkpoint());
        fs::create_directories(folder);
        for (const auto& file : checkpoint().files) {
            std::error_code other_drive;
            // A hard link spares copying the large weights but works only within one drive;
            // otherwise the file is copied. The hub's path and the name kept on disk can differ,
            // hence the two fields.
            fs::create_hard_link(files_ / file.path, folder / file.saved_as, other_drive);
            if (other_drive) {
                fs::copy_file(files_ / file.path, folder / file.saved_as);
            }
        }
        auto config = Json::parse(test::read_file(folder / "config.json"));
        config["encoder_layers"] = 2147483647;
        // Writing in place would change the cached file itself, and with it what other tests are
        // served; removing drops only this folder's name for it.
        fs::remove(folder / "config.json");  // a link to the cached file
        test::write_file(folder / "config.json", config.dump());
    }

    // Counts the requests for one file at the pinned revision; the commit lookup has another route
    // and is not included.
    std::size_t fetches_of(test::PinnedHubServer& hub, std::string_view file) {
        return hub.server()
            .requests("GET", fmt::format("/{}/resolve/{}/{}", checkpoint().repo_id,
                                         checkpoint().revision, file))
            .size();
    }
};

// Ends at the colon because what follows is the reason of the failed fetch, which differs with the
// hub.
constexpr std::string_view kDamagedSentence =
    "The kept checkpoint's config.json no longer matched its pinned SHA-256, and fetching it "
    "again failed: ";

// The offline run must report the damage and yet keep the files that are whole, because the second
// run is expected to ask for config.json alone.
TEST_F(ConverterRanges, TheSetUpFetchesOnlyTheDamagedFileOfAKeptCheckpointAgain) {
    keep_damaged_checkpoint(shared().parent_path());
    const auto offline = set_up(closed_hub());
    EXPECT_EQ(offline.exit_code, 1) << offline.output;
    EXPECT_NE(offline.output.find(kDamagedSentence), std::string::npos) << offline.output;
    EXPECT_NE(offline.output.find("Wim Dax fetches it at its first start."), std::string::npos)
        << offline.output;
    EXPECT_FALSE(fs::exists(shared()));

    test::PinnedHubServer hub(checkpoint(), files_);
    const auto made = set_up(hub.base_url());
    ASSERT_EQ(made.exit_code, 0) << made.output;
    EXPECT_EQ(fetches_of(hub, "config.json"), 1u);
    EXPECT_EQ(fetches_of(hub, "model.safetensors"), 0u) << "its weights were whole";
    EXPECT_EQ(names_below(shared().parent_path()),
              (std::vector<std::string>{"ggml-base.bin", "ggml-base.bin.stamp"}));
}

TEST_F(ConverterRanges, TheFirstStartSaysWhatHappensNextAndTheNextStartFetchesItAgain) {
    keep_damaged_checkpoint(own().parent_path());
    {
        // The inner block destroys the first program and its page before the second start on the
        // same data folder.
        const auto app = start(closed_hub());
        ASSERT_TRUE(app->ready());
        ASSERT_TRUE(
            app->printed("The built-in recogniser's Whisper model could not be made", 120s, 1))
            << app->output();
        Page page(*app);
        // The row takes the sentence just after the log line is written.
        Json built_in;
        // Declared outside the lambda so that the last row read is still there for the messages
        // and for the checks after the wait.
        std::string sentence;
        EXPECT_TRUE(test::eventually(
            [&] {
                built_in = row(page, models::kBuiltinSpeechRowId);
                sentence = built_in["description"].get<std::string>();
                return sentence.find(kDamagedSentence) != std::string::npos;
            },
            60s))
            << sentence;
        EXPECT_TRUE(sentence.ends_with("Wim Dax tries again at its next start.")) << sentence;
        // After a failure the row must not stay marked as downloading, or it would look busy with
        // nothing under way.
        EXPECT_FALSE(built_in["is_downloading"].get<bool>()) << built_in.dump();
        EXPECT_EQ(app->quit(), 0) << app->output();
    }
    test::PinnedHubServer hub(checkpoint(), files_);
    const auto app = start(hub.base_url());
    ASSERT_TRUE(app->ready());
    ASSERT_TRUE(app->printed("The built-in recogniser's Whisper model is ready at", 600s, 1))
        << app->output();
    EXPECT_EQ(app->quit(), 0) << app->output();
    // The one fetch of config.json and none of the weights show that the failed first start kept
    // the rest of the checkpoint.
    EXPECT_EQ(fetches_of(hub, "config.json"), 1u);
    EXPECT_EQ(fetches_of(hub, "model.safetensors"), 0u);
    EXPECT_EQ(names_below(own().parent_path()),
              (std::vector<std::string>{"ggml-base.bin", "ggml-base.bin.stamp"}));
}

}  // namespace
}  // namespace wim_dax::app
