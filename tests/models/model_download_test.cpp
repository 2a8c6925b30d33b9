/*
 * Runs model downloads against HTTP servers inside the test process, from the first request to the
 * installed file or folder. SetUp points the download addresses at the fake server through
 * environment variables, and each test then registers replies, builds a manager, starts a download
 * and compares the disk, the recorded events, the received requests and the log. The cases cover
 * resuming from a ".partial" file, changed or cut bodies, digests, throttled progress, cancelling,
 * refusals before any request, archives and multi-file snapshots.
 */
#include <thread>

#include <fmt/core.h>

#include <gtest/gtest.h>

#include "model_harness.h"
#include "models/file_digest.h"
#include "models/model_commands.h"
#include "range_server.h"
#include "settings/field/selected_model.h"
#include "settings/field/selected_stt_model_id.h"
#include "settings/settings_copy.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"
#include "tar_builder.h"

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ReceivedRequest;
using test::ScriptedResponse;
using testing::ranged_file;
using testing::read_text;
using testing::write_text;

// Registered on the server and also put into the address of the small model, so both sides must
// use this one constant.
constexpr std::string_view kSmallPath = "/files/ggml-small.bin";

// Computes the expected digest with the program's own file hasher, which needs a real file; the
// text is therefore written to scratch first, overwriting whatever was there.
std::string sha256_of(std::string_view text, const fs::path& scratch) {
    write_text(scratch, text);
    return *sha256_file_hex(scratch, 4096);
}

// Members are destroyed in reverse order, so the log capture and the server go before the harness
// that holds the folders and the environment.
class ModelDownload : public ::testing::Test {
protected:
    // Has to run before a manager is made, as the tests build theirs afterwards. The small model
    // gets an address of its own, archives and single files come from the models base, and
    // snapshots from the hub address.
    void SetUp() override {
        harness_.home.set_env("WIM_DAX_STT_MODEL_URL_SMALL",
                              server_.base_url() + std::string(kSmallPath));
        harness_.home.set_env("WIM_DAX_STT_MODELS_BASE_URL", server_.base_url());
        harness_.home.set_env("WIM_DAX_HF_BASE_URL", server_.base_url());
        // Points at a prefix for which no reply is registered here, so a request sent there would
        // stay on this machine.
        harness_.home.set_env("WIM_DAX_GITHUB_URL", server_.base_url() + "/github-web-unused");
    }

    // The digests map a model id to the SHA-256 expected for its download; without an entry the
    // body is accepted unchecked.
    std::shared_ptr<ModelManager> manager(ArchiveDigests digests = {}) {
        return harness_.manager({.digests = std::move(digests)});
    }
    fs::path small_path() const { return harness_.stt_dir() / "ggml-small.bin"; }
    fs::path small_partial() const { return harness_.stt_dir() / "ggml-small.bin.partial"; }
    std::vector<nlohmann::json> progress() const {
        return harness_.events.payloads("model-download-progress");
    }

    testing::ModelHarness harness_;
    test::FakeHttpServer server_;
    test::LogCapture logs_;
};

// The partial holds 4 of 10 bytes, so the request asks for "bytes=4-", the server sends "BBBBBB",
// and the six bytes are appended. The finished file replaces the partial, which must be gone
// afterwards.
TEST_F(ModelDownload, ResumesWithARangeAndAppends) {
    server_.on("GET", std::string(kSmallPath), ranged_file("AAAABBBBBB"));
    const auto models = manager();
    write_text(small_partial(), "AAAA");

    ASSERT_TRUE(models->download_model("small"));
    EXPECT_EQ(read_text(small_path()), "AAAABBBBBB");
    EXPECT_FALSE(fs::exists(small_partial()));
    EXPECT_EQ(server_.requests("GET", std::string(kSmallPath)).at(0).header("Range"), "bytes=4-");
    const auto events = progress();
    ASSERT_GE(events.size(), 2u);
    // Progress starts from the kept bytes and counts against the whole file: 4 of 10, not 0 of the
    // 6 still to come.
    EXPECT_EQ(events.front()["downloaded"], 4);
    EXPECT_EQ(events.front()["total"], 10);
    EXPECT_EQ(events.back()["percentage"], 100.0);
    EXPECT_EQ(harness_.events.payloads("model-download-complete"),
              std::vector<nlohmann::json>{"small"});
    const auto model = models->get_model_info("small");
    EXPECT_TRUE(model->is_downloaded);
    EXPECT_FALSE(model->is_downloading);
    EXPECT_TRUE(logs_.contains("Resuming download of model small from byte 4"));
}

TEST_F(ModelDownload, ADownloadTakesOverFromAnAutomaticBuiltInChoice) {
    server_.on("GET", std::string(kSmallPath), ranged_file("small weights"));
    const auto models = harness_.manager({.apple_speech_available = [] { return true; }});
    // Building the manager with the built-in recogniser available already selects it, although
    // nobody chose it. Such an automatic selection gives way to the first download.
    ASSERT_EQ(settings::field::selected_model(harness_.settings()), "apple-speech-analyzer");

    ASSERT_TRUE(models->download_model("small"));
    EXPECT_EQ(settings::field::selected_model(harness_.settings()), "small");
    EXPECT_EQ(harness_.events.payloads("active-model-changed"),
              std::vector<nlohmann::json>{"small"});

    // Once the user picks the built-in recogniser over it, a download leaves it selected.
    models->record_builtin_recogniser_choice(true);
    auto settings = settings::read_copy(harness_.settings());
    // Sets both keys that can name the active model, so the settings do not point at two different
    // ones.
    settings::field::selected_model(*settings) = settings::field::selected_stt_model_id(*settings) =
        "apple-speech-analyzer";
    settings::write_copy(harness_.settings(), settings);
    ASSERT_TRUE(models->download_model("small"));
    EXPECT_EQ(settings::field::selected_model(harness_.settings()), "apple-speech-analyzer");
}

// The counterpart of the test above: the choice of the built-in recogniser was recorded while
// small was not yet there, so it does not count as preferring one over the other, and the download
// becomes the active model.
TEST_F(ModelDownload, ADownloadTakesOverFromABuiltInChoiceMadeBeforeIt) {
    server_.on("GET", std::string(kSmallPath), ranged_file("small weights"));
    const auto models = harness_.manager({.apple_speech_available = [] { return true; }});
    models->record_builtin_recogniser_choice(true);  // the first run's only model, accepted

    ASSERT_TRUE(models->download_model("small"));
    EXPECT_EQ(settings::field::selected_model(harness_.settings()), "small");
    EXPECT_EQ(harness_.events.payloads("active-model-changed"),
              std::vector<nlohmann::json>{"small"});
}

TEST_F(ModelDownload, AFreshDownloadAsksFromByteZero) {
    server_.on("GET", std::string(kSmallPath), ranged_file("whole file"));
    ASSERT_TRUE(manager()->download_model("small"));
    // Even without a partial the request carries a range, starting at zero.
    EXPECT_EQ(server_.requests().at(0).header("Range"), "bytes=0-");
    EXPECT_EQ(read_text(small_path()), "whole file");
}

// The server answers the range request with a plain 200 and the whole body. Appending that to the
// five kept bytes would give "stale0123456789", so the download drops them and asks again without
// a Range header, which makes two requests in all.
TEST_F(ModelDownload, IgnoredRangeRestartsFromTheStart) {
    server_.on("GET", std::string(kSmallPath), ScriptedResponse{.body = "0123456789"});
    const auto models = manager();
    write_text(small_partial(), "stale");

    ASSERT_TRUE(models->download_model("small"));
    EXPECT_EQ(read_text(small_path()), "0123456789");
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("Range"), "bytes=5-");
    EXPECT_EQ(requests[1].header("Range"), "") << "the second request asks for the whole file";
    EXPECT_TRUE(logs_.contains("Server doesn't support range requests for model small"));
}

// Covers nine combinations: a server that answers a resume with 206 (the range), 200 (the whole
// file) or 416 (range not satisfiable), each with 0, 6 or 10 bytes kept. Ten is the entire file,
// so that resume asks for a range beginning past its end. Whatever the answer, the second attempt
// must finish with the right bytes.
TEST_F(ModelDownload, InterruptedDownloadFinishesWhateverThePartialHolds) {
    for (const std::string kind : {"206", "200", "416"}) {
        for (const std::size_t held : {0u, 6u, 10u}) {
            SCOPED_TRACE(fmt::format("{} bytes kept, server answers {}", held, kind));
            // Without this the file installed by the pass before would count as present, and no
            // request would be made.
            fs::remove(small_path());
            fs::remove(small_partial());
            // A new server in each pass starts with an empty request list, so index 1 below is the
            // resume. Its address changes as well, so the variable is set again before the manager
            // is built.
            testing::RangeServer upstream(kind, std::string(kSmallPath));
            harness_.home.set_env("WIM_DAX_STT_MODEL_URL_SMALL",
                                  upstream.server.base_url() + std::string(kSmallPath));
            const auto models = manager();
            upstream.interrupt_after = held;
            ASSERT_FALSE(models->download_model("small")) << "the first attempt is cut off";
            // The bytes received before the cut must really be on disk, or the second attempt
            // would not be the resume that this pass is about.
            ASSERT_EQ(fs::file_size(small_partial()), held);

            upstream.interrupt_after.reset();
            const auto result = models->download_model("small");

            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(read_text(small_path()), "0123456789");
            EXPECT_FALSE(fs::exists(small_partial()));
            // With If-Range the server sends the rest only while its file still has this tag, and
            // otherwise the whole file. The inner quotes belong to the ETag. With nothing kept
            // there is nothing to guard, so the header is not checked.
            if (held > 0) {
                EXPECT_EQ(upstream.server.requests().at(1).header("If-Range"), "\"v1\"");
            }
        }
    }
}

// The first attempt keeps "abcdef" of the old file, and then the server's content and tag change.
// Both versions are 10 bytes long, so appending the rest would give "abcdef6789", which passes a
// check of the length. Only the changed tag shows that the kept bytes belong to another file.
TEST_F(ModelDownload, PartialOfAnOlderUpstreamFileStartsOver) {
    testing::RangeServer upstream("206", std::string(kSmallPath));
    harness_.home.set_env("WIM_DAX_STT_MODEL_URL_SMALL",
                          upstream.server.base_url() + std::string(kSmallPath));
    const auto models = manager();
    upstream.content = "abcdefghij";
    upstream.etag = "\"v0\"";
    upstream.interrupt_after = 6;
    ASSERT_FALSE(models->download_model("small"));

    upstream.content = "0123456789";
    upstream.etag = "\"v1\"";
    upstream.interrupt_after.reset();
    ASSERT_TRUE(models->download_model("small"));
    EXPECT_EQ(read_text(small_path()), "0123456789");
}

// An error status says nothing about the bytes already kept, so they stay for a later attempt, and
// the downloading flag is cleared even though the call failed.
TEST_F(ModelDownload, FailedStatusKeepsThePartial) {
    server_.on("GET", std::string(kSmallPath), ScriptedResponse{.status = 404});
    const auto models = manager();
    write_text(small_partial(), "kept");
    const auto result = models->download_model("small");
    ASSERT_FALSE(result);
    EXPECT_TRUE(
        result.error().starts_with("The server does not have the model file (HTTP 404 Not Found)."))
        << result.error();
    EXPECT_EQ(read_text(small_partial()), "kept");
    EXPECT_FALSE(models->get_model_info("small")->is_downloading);
}

// The reply is sent in chunks without a length, so the total falls back to the catalogue's 487
// MiB, or 510656512 bytes. The six bytes that arrive are far from that, yet the download succeeds.
// The delay between chunks leaves time for a progress event before the last one.
TEST_F(ModelDownload, UnknownLengthCountsAgainstTheCatalogueSize) {
    server_.on("GET", std::string(kSmallPath),
               ScriptedResponse{.chunks = {"abc", "def"}, .chunk_delay = 120ms});
    ASSERT_TRUE(manager()->download_model("small"));
    const auto events = progress();
    ASSERT_GE(events.size(), 3u);
    // Skips the last event, the only one allowed to reach 100; until the body has ended the
    // percentage stays at 99 or below. Writing i + 1 avoids subtracting from an unsigned size.
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i]["total"], 487ull * 1024 * 1024);
        EXPECT_LE(events[i]["percentage"].get<double>(), 99.0);
    }
    EXPECT_EQ(events.back()["percentage"], 100.0);
    EXPECT_EQ(read_text(small_path()), "abcdef") << "no size check without a length";
}

// The server announces 100 bytes and closes after 10. A known length makes the short body an
// error, unlike the case above; the ten bytes remain as the partial, and nothing appears under the
// final name.
TEST_F(ModelDownload, ABodyCutShortIsNeverInstalledAndStaysToResume) {
    server_.on("GET", std::string(kSmallPath),
               ScriptedResponse{.body = "only ten..", .declared_length = 100});
    const auto models = manager();
    const auto result = models->download_model("small");
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Failed to download model: ")) << result.error();
    EXPECT_FALSE(fs::exists(small_path()));
    EXPECT_EQ(read_text(small_partial()), "only ten..");
    EXPECT_FALSE(models->get_model_info("small")->is_downloading);
}

TEST_F(ModelDownload, DigestIsCheckedWithCaseAndBlanksIgnored) {
    const std::string body = "breeze weights";
    const auto digest = sha256_of(body, harness_.home.root() / "scratch");
    std::string upper = digest;
    std::ranges::transform(upper, upper.begin(), ::toupper);
    server_.on("GET", "/stt/breeze/breeze-asr-q5_k.bin", ScriptedResponse{.body = body});
    const auto model_file = harness_.stt_dir() / "breeze-asr-q5_k.bin";

    // An empty error means that the download must succeed. The first case differs from the
    // computed digest only in letter case and surrounding blanks, and the second consists of
    // blanks alone, which switches the check off.
    const struct {
        const char* name;
        std::string expected;
        std::optional<std::string> error;
    } cases[] = {
        {"upper case with blanks", "  " + upper + " ", std::nullopt},
        {"blank means no check", "   ", std::nullopt},
        {"mismatch", std::string(64, '0'),
         "SHA-256 mismatch for downloaded model: expected " + std::string(64, '0') + ", got " +
             digest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the file installed by the case before, so that each manager starts without the
        // model and really downloads it.
        fs::remove(model_file);
        const auto models = manager({{"breeze-asr", c.expected}});
        const auto result = models->download_model("breeze-asr");
        if (c.error) {
            ASSERT_FALSE(result);
            EXPECT_TRUE(result.error().starts_with(*c.error + ".")) << result.error();
            // A body with the wrong digest is complete but wrong, so resuming from it could never
            // succeed. That is why the partial is deleted here, whereas a broken connection or an
            // error status keeps it.
            EXPECT_FALSE(fs::exists(model_file.string() + ".partial")) << "a bad file is removed";
            EXPECT_FALSE(fs::exists(model_file));
            continue;
        }
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(read_text(model_file), body);
    }
}

TEST_F(ModelDownload, ProgressIsThrottledAndMirroredAsArtifactProgress) {
    // Sixteen chunks of 1000 bytes, 30 ms apart, make 16000 bytes in about 480 ms. The length is
    // given in the headers, so the total is known from the start.
    std::vector<std::string> chunks(16, std::string(1000, 'x'));
    server_.on(
        "GET", std::string(kSmallPath),
        ScriptedResponse{
            .headers = {{"Content-Length", "16000"}}, .chunks = chunks, .chunk_delay = 30ms});
    ASSERT_TRUE(manager()->download_model("small"));

    const auto events = harness_.events.events();
    std::vector<nlohmann::json> artifact;
    std::vector<nlohmann::json> model;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i].name != "model-download-progress") {
            continue;
        }
        // Guards the index below: the event before this one is read, so a model event may not be
        // the very first.
        ASSERT_GT(i, 0u);
        ASSERT_EQ(events[i - 1].name, "artifact-download-progress") << "each comes as a pair";
        artifact.push_back(events[i - 1].payload);
        model.push_back(events[i].payload);
    }
    // 16 chunks over about half a second: the first, a few throttled ones and the last.
    EXPECT_GE(model.size(), 3u);
    // One event per chunk would give at least 16, so staying under ten shows that the throttle
    // works, while the lower bound shows that it still lets some through.
    EXPECT_LE(model.size(), 9u);
    for (std::size_t i = 0; i < model.size(); ++i) {
        EXPECT_EQ(artifact[i]["domain"], "stt");
        EXPECT_EQ(artifact[i]["artifact_id"], "small");
        EXPECT_EQ(artifact[i]["phase"], "downloading");
        // A model that is a single file names no file in its artifact events; the field is present
        // but null.
        EXPECT_EQ(artifact[i]["file"], nullptr);
        EXPECT_EQ(artifact[i]["downloaded_bytes"], model[i]["downloaded"]);
        EXPECT_EQ(artifact[i]["total_bytes"], model[i]["total"]);
    }
    EXPECT_EQ(model.front()["downloaded"], 0);
    EXPECT_EQ(model.back()["downloaded"], 16000);
}

// The server promises 6000 bytes, sends 3000 and then goes silent without closing, so only a
// cancel can end the transfer early. The cancelled call must return success, keep the 3000 bytes
// and let the next call carry on from them.
TEST_F(ModelDownload, CancelAnswersNullAndTheNextCallResumes) {
    const std::string whole = std::string(3000, 'a') + std::string(3000, 'b');
    server_.on("GET", std::string(kSmallPath),
               std::vector<ScriptedResponse>{
                   {.headers = {{"Content-Length", "6000"}},
                    .chunks = {std::string(3000, 'a')},
                    .stall = true},
               });
    const auto models = manager();
    // Starts out as an error, so the check after the join passes only if the download really ran
    // and returned success.
    std::expected<void, std::string> first = std::unexpected(std::string("not run"));
    std::jthread download([&] { first = download_model(models, "small"); });
    ASSERT_TRUE(harness_.events.wait_for("model-download-progress", 1, 5s));
    // The first progress event can arrive before the bytes are on disk, so this waits up to 100
    // times 20 ms, or 2 seconds, for all 3000 of them. Cancelling earlier would leave a partial of
    // unknown size.
    for (int i = 0; i < 100 && fs::file_size(small_partial()) < 3000; ++i) {
        std::this_thread::sleep_for(20ms);
    }

    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(cancel_download(*models, "small"));
    const auto listed = models->get_model_info("small");
    // Checked before the join: the flag is already cleared when cancel_download returns, even if
    // the download's thread is still winding down.
    EXPECT_FALSE(listed->is_downloading);
    download.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << "a silent body ends on cancel";
    // A cancelled download is not a failure for its caller; the cancelled event is what tells it
    // apart from a finished one.
    EXPECT_TRUE(first) << first.error();
    EXPECT_EQ(harness_.events.payloads("model-download-cancelled"),
              std::vector<nlohmann::json>{"small"});
    EXPECT_EQ(read_text(small_partial()), std::string(3000, 'a'));
    EXPECT_EQ(models->get_available_models()[0].id, "apple-speech-analyzer");
    // The listing shows the size of the kept part, and the same number appears as the start of the
    // next request's range.
    EXPECT_EQ(models->get_model_info("small")->partial_size, 3000u);
    EXPECT_TRUE(logs_.contains("Download cancelled for: small"));

    // From here on the same path honours ranges, so the second download fetches only the 3000
    // bytes still to come.
    server_.on("GET", std::string(kSmallPath), ranged_file(whole));
    ASSERT_TRUE(download_model(models, "small"));
    EXPECT_EQ(server_.requests().back().header("Range"), "bytes=3000-");
    EXPECT_EQ(read_text(small_path()), whole);
}

// Cancelling a model with no download in progress still succeeds and still sends the cancelled
// event; only the log tells the difference.
TEST_F(ModelDownload, CancellingWhatDoesNotRunStillAnswers) {
    const auto models = manager();
    ASSERT_TRUE(cancel_download(*models, "tiny"));
    EXPECT_TRUE(logs_.contains("No active download found for: tiny"));
    EXPECT_EQ(harness_.events.count("model-download-cancelled"), 1u);
}

TEST_F(ModelDownload, PresentModelsUnknownIdsAndMissingAddresses) {
    const auto models = manager();
    // With the finished file in place, the download succeeds without a request or any progress and
    // clears away the partial lying beside it.
    write_text(small_path(), "already here");
    write_text(small_partial(), "stray");
    ASSERT_TRUE(download_model(models, "small"));
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_FALSE(fs::exists(small_partial()));
    EXPECT_EQ(harness_.events.count("model-download-progress"), 0u);

    // Both failures below are found before anything is sent, as the empty request list at the end
    // confirms.
    EXPECT_EQ(download_model(models, "nope").error(), "Model not found: nope");
    // A manager given no maker of Whisper files says so before it fetches anything.
    EXPECT_TRUE(download_model(models, "whisper-medium-q4_1")
                    .error()
                    .starts_with("This program cannot make the model file of whisper-medium-q4_1 "
                                 "from openai/whisper-medium."));
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ModelDownload, ADownloadThatCannotStartSaysWhy) {
    // SetUp defines this variable, and a mirror would make some of the models below downloadable;
    // without it they have to explain why they are not.
    harness_.home.unset_env("WIM_DAX_STT_MODELS_BASE_URL");
    // Captured by reference, so the table below can switch the system recogniser on for one case
    // without building another manager.
    bool system_speech = false;
    const auto models = harness_.manager({.apple_speech_available = [&] { return system_speech; }});
    const struct {
        const char* id;
        bool system_speech;
        const char* error;
    } cases[] = {
        {"parakeet-tdt-0.6b-v2", false,
         "Parakeet V2 cannot be downloaded: the model hub here does not serve "
         "nvidia/parakeet-tdt-0.6b-v2, the checkpoint Wim Dax would make it from. Place its "
         "folder among the models, or set WIM_DAX_STT_MODELS_BASE_URL to a mirror of its "
         "archive."},
        {"breeze-asr", false,
         "Breeze ASR cannot be downloaded: its files come from a server this build does not "
         "know. Set WIM_DAX_STT_MODELS_BASE_URL to a mirror to enable it."},
        {"mlx-whisper-large-v3-turbo", false,
         "Whisper Large V3 Turbo (MLX) cannot be downloaded: MLX models need the MLX "
         "runtime and their converted models, which this build does not have for Linux; this "
         "computer cannot run them."},
        {"gemma4-e2b-audio-mlx", false,
         "Gemma 4 E2B Audio 4-bit (MLX) cannot be downloaded: MLX models need the MLX "
         "runtime and their converted models, which this build does not have for Linux; this "
         "computer cannot run them."},
        {"apple-speech-analyzer", false,
         "Built-in (Whisper Base) cannot be downloaded: The built-in recogniser needs its "
         "Whisper model, which Wim Dax fetches at its first start, or pocketsphinx and its US "
         "English model (the packages libpocketsphinx3 and pocketsphinx-en-us)."},
        {"apple-speech-progressive", true,
         "Built-in (Whisper Base, progressive) is built in and needs no download."},
    };
    // The texts are compared in full because they are what the user reads. The last case turns the
    // recogniser on and gets a different answer: the model is built in and needs no download, so
    // asking for one is still an error.
    for (const auto& c : cases) {
        system_speech = c.system_speech;
        EXPECT_EQ(download_model(models, c.id).error(), c.error);
        EXPECT_FALSE(models->get_model_info(c.id)->is_downloading) << c.id;
    }
    // Each refusal happens before any connection is made.
    EXPECT_TRUE(server_.requests().empty());
}

// The archive holds one folder with two model files and a loose LICENSE beside it. The folder's
// contents move into the model's own folder under the fixed names model.onnx and vocab.txt, and
// what lies outside the folder is dropped. Neither the downloaded archive nor the temporary
// extraction folder may remain.
TEST_F(ModelDownload, ArchivesAreUnpackedIntoTheModelFolder) {
    const auto archive = harness_.home.root() / "giga.tar.gz";
    testing::write_tar_gz(archive, {{.path = "giga-am-v3/v3_e2e_ctc.int8.onnx", .data = "onnx"},
                                    {.path = "giga-am-v3/v3_e2e_ctc_vocab.txt", .data = "vocab"},
                                    {.path = "LICENSE", .data = "loose"}});
    server_.on("GET", "/stt/gigaam/giga-am-v3.tar.gz",
               ScriptedResponse{.body = read_text(archive)});
    const auto models = manager();
    ASSERT_TRUE(models->download_model("gigaam-v3-e2e-ctc"));

    const auto folder = harness_.stt_dir() / "gigaam-v3-e2e-ctc";
    EXPECT_EQ(read_text(folder / "model.onnx"), "onnx");
    EXPECT_EQ(read_text(folder / "vocab.txt"), "vocab");
    EXPECT_FALSE(fs::exists(folder / "LICENSE"));
    EXPECT_FALSE(fs::exists(folder.string() + ".partial"));
    EXPECT_FALSE(fs::exists(folder.string() + ".extracting"));
    const auto names = harness_.events.names();
    const auto started = std::ranges::find(names, "model-extraction-started");
    const auto completed = std::ranges::find(names, "model-extraction-completed");
    const auto complete = std::ranges::find(names, "model-download-complete");
    // Iterators into one vector compare by position, so this checks that unpacking starts, then
    // ends, and that only then is the download reported complete.
    EXPECT_TRUE(started < completed && completed < complete);
    EXPECT_TRUE(models->get_model_info("gigaam-v3-e2e-ctc")->is_downloaded);
}

TEST_F(ModelDownload, HostileArchiveIsRefusedWithAnEvent) {
    const auto archive = harness_.home.root() / "bad.tar.gz";
    // The entry's path climbs two levels out of the folder it is unpacked into, so the whole
    // archive has to be refused.
    testing::write_tar_gz(archive, {{.path = "../../escaped.txt", .data = "x"}});
    server_.on("GET", "/stt/sensevoice/sense-voice-int8.tar.gz",
               ScriptedResponse{.body = read_text(archive)});
    const auto models = manager();
    const auto result = models->download_model("sense-voice-int8");
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Failed to extract archive: ")) << result.error();
    EXPECT_NE(result.error().find("../../escaped.txt"), std::string::npos);
    const auto failed = harness_.events.payloads("model-extraction-failed");
    ASSERT_EQ(failed.size(), 1u);
    // The event carries exactly the error returned to the caller, together with the model's id, so
    // both tell the same story.
    EXPECT_EQ(failed[0],
              (nlohmann::json{{"error", result.error()}, {"model_id", "sense-voice-int8"}}));
    // Two steps up from the extraction folder under stt is the models folder, which is where the
    // entry would have landed.
    EXPECT_FALSE(fs::exists(harness_.data_dir() / "models" / "escaped.txt"));
    EXPECT_FALSE(fs::exists(harness_.stt_dir() / "sense-voice-int8.extracting"));
    EXPECT_FALSE(fs::exists(harness_.stt_dir() / "sense-voice-int8"));
    // The downloaded archive itself stays as the partial; only the extraction folder is cleared
    // and no model folder is created.
    EXPECT_TRUE(fs::exists(harness_.stt_dir() / "sense-voice-int8.partial"));
    EXPECT_FALSE(models->get_model_info("sense-voice-int8")->is_downloading);
}

TEST_F(ModelDownload, SnapshotsInstallOrAreRemovedWhenIncomplete) {
    // The Transformers rows of Gemma: the snapshot rows that run on this computer.
    const std::string repo = "/google/gemma-4-E2B-it";
    // The hub's listing names each file with its size, and the replies below match those sizes:
    // three files of 2 bytes and one of 3.
    server_.on("GET", "/api/models" + repo, ScriptedResponse{.body = R"({"siblings":[
        {"rfilename":"config.json","size":2},{"rfilename":"model.safetensors","size":3},
        {"rfilename":"processor_config.json","size":2},{"rfilename":"tokenizer.json","size":2}]})"});
    for (const char* file : {"config.json", "processor_config.json", "tokenizer.json"}) {
        server_.on("GET", repo + "/resolve/main/" + file, ScriptedResponse{.body = "{}"});
    }
    server_.on("GET", repo + "/resolve/main/model.safetensors", ScriptedResponse{.body = "abc"});
    const auto models = manager();
    ASSERT_TRUE(models->download_model("gemma4-e2b-audio"));
    const auto folder = harness_.stt_dir() / "Gemma" / "google" / "gemma-4-E2B-it";
    EXPECT_EQ(read_text(folder / "model.safetensors"), "abc");
    EXPECT_TRUE(models->get_model_info("gemma4-e2b-audio")->is_downloaded);
    // The files are gathered in a staging folder beside the final one, and that folder must be
    // gone once the snapshot is installed.
    EXPECT_FALSE(fs::exists(folder.parent_path() / ".staging-gemma4-e2b-audio"));
    const auto last = harness_.events.payloads("model-download-progress").back();
    EXPECT_EQ(last["model_id"], "gemma4-e2b-audio");
    // Progress counts bytes over the whole snapshot and not per file: 2 + 3 + 2 + 2 = 9.
    EXPECT_EQ(last["downloaded"], 9);

    const std::string other = "/google/gemma-4-E4B-it";
    // This listing offers only config.json. Every listed file downloads without trouble, so the
    // failure comes from the check of the finished snapshot, which finds required files absent.
    server_.on("GET", "/api/models" + other,
               ScriptedResponse{.body = R"({"siblings":[{"rfilename":"config.json","size":2}]})"});
    server_.on("GET", other + "/resolve/main/config.json", ScriptedResponse{.body = "{}"});
    const auto incomplete = models->download_model("gemma4-e4b-audio");
    ASSERT_FALSE(incomplete);
    EXPECT_EQ(incomplete.error(),
              "Downloaded gemma4-e4b-audio but the snapshot is missing required files; removed "
              "the partial download so it can be retried.");
    // An incomplete snapshot is removed as a whole, so it cannot be taken for an installed model
    // and the next attempt starts over.
    EXPECT_FALSE(fs::exists(harness_.stt_dir() / "Gemma" / "google" / "gemma-4-E4B-it"));
    EXPECT_FALSE(models->get_model_info("gemma4-e4b-audio")->is_downloading);
}

}  // namespace
}  // namespace wim_dax::models
