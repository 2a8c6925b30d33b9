/*
 * Checks the download of one artifact over HTTP: bytes go to a partial file, size and SHA-256 are
 * compared when the request gives them, and the finished file moves to its destination. A partial
 * left by a cut-off or cancelled attempt is resumed with a Range request, guarded by If-Range when
 * the earlier answer gave a usable validator. Local servers script the answers, so the tests can
 * compare the headers sent, the files on disk and the progress reports. The registry that lets a
 * running download be cancelled by its key is covered at the end of that chain.
 */
#include "models/artifact_download.h"

#include <optional>
#include <thread>

#include <fmt/core.h>

#include <gtest/gtest.h>

#include "model_harness.h"
#include "models/download_progress.h"
#include "models/file_digest.h"
#include "range_server.h"
#include "support/fake_http_server.h"

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ReceivedRequest;
using test::ScriptedResponse;
using testing::read_text;
using testing::write_text;

class ArtifactDownload : public ::testing::Test {
protected:
    // Builds a request without sending it, so a test can change fields or add the server's answer
    // afterwards. The callback captures the fixture and appends to reports_, so the request must
    // not outlive the test. The downloads folder and its "final" subfolder are not created here; a
    // fresh download has to make them.
    ArtifactDownloadRequest request(std::string path = "/runtime.bin") {
        return {.domain = "tts",
                .artifact_id = "runtime",
                .url = server_.base_url() + path,
                .partial_path = dir() / "runtime.bin.partial",
                .destination = dir() / "final" / "runtime.bin",
                .progress = [this](ArtifactDownloadProgress record) {
                    reports_.push_back(std::move(record));
                }};
    }
    fs::path dir() const { return home_.root() / "downloads"; }

    test::TempHome home_;
    test::FakeHttpServer server_;
    std::vector<ArtifactDownloadProgress> reports_;
};

TEST_F(ArtifactDownload, FreshDownloadMovesTheFileIntoPlace) {
    server_.on("GET", "/runtime.bin", ScriptedResponse{.body = "runtime bytes"});
    const auto result = download_artifact(request());
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->path, dir() / "final" / "runtime.bin");
    EXPECT_EQ(result->downloaded_bytes, 13u);
    EXPECT_EQ(result->total_bytes, 13u);
    EXPECT_EQ(read_text(result->path), "runtime bytes");
    EXPECT_FALSE(fs::exists(dir() / "runtime.bin.partial"));
    // Without a token, even a download from the start sends an open range from 0.
    EXPECT_EQ(server_.requests().at(0).header("Range"), "bytes=0-");
    EXPECT_EQ(reports_.front().phase, "downloading");
    EXPECT_EQ(reports_.back().phase, "complete");
    EXPECT_EQ(reports_.back().percentage, 100.0);
}

// Each case starts with the six bytes "012345" on disk and so asks for "bytes=6-". A 206 body is
// appended, giving "0123456789". A 200 to the range leads to a second request without Range, whose
// body replaces the partial. A 204 ends in an empty file after one request, and the six old bytes
// are dropped.
TEST_F(ArtifactDownload, ResumeAndRestartFollowTheAnswer) {
    const struct {
        const char* name;
        std::vector<ScriptedResponse> answers;
        std::string expected;
        std::size_t requests;
    } cases[] = {
        {"206 appends",
         {{.status = 206, .body = "6789"}},
         "012345"
         "6789",
         1},
        {"200 restarts without a range", {{.body = "whole"}}, "whole", 2},
        {"204 takes the empty body as the file", {{.status = 204}}, "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server per case makes the request count and indexes start from zero.
        test::FakeHttpServer server;
        server.on("GET", "/f", c.answers);
        reports_.clear();
        auto r = request();
        r.url = server.base_url() + "/f";
        fs::remove_all(dir());
        write_text(r.partial_path, "012345");
        const auto result = download_artifact(std::move(r));
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(read_text(result->path), c.expected);
        ASSERT_EQ(server.requests().size(), c.requests);
        EXPECT_EQ(server.requests()[0].header("Range"), "bytes=6-");
        if (c.requests == 2) {
            EXPECT_EQ(server.requests()[1].header("Range"), "");
        }
        // The first report counts the bytes already on disk, even when the answer then forces a
        // restart.
        EXPECT_EQ(reports_.front().downloaded_bytes, 6u);
    }
}

TEST_F(ArtifactDownload, FailuresSayWhatWentWrong) {
    server_.on("GET", "/gone", ScriptedResponse{.status = 416});
    server_.on("GET", "/short", ScriptedResponse{.chunks = {"abc"}});
    server_.on("GET", "/restart", std::vector<ScriptedResponse>{{.body = "x"}});

    auto gone = request("/gone");
    write_text(gone.partial_path, "complete already");
    EXPECT_EQ(download_artifact(std::move(gone)).error(), "Failed to download runtime: HTTP 416");
    // If the partial stayed, the next attempt would ask for the same refused range again.
    EXPECT_FALSE(fs::exists(dir() / "runtime.bin.partial")) << "a refused range starts over";

    // Three bytes arrive where ten are expected, and the partial is removed, unlike after a
    // cancel, where it is kept for a resume.
    auto short_body = request("/short");
    short_body.expected_size = 10;
    EXPECT_EQ(download_artifact(std::move(short_body)).error(),
              "Download incomplete for runtime: got 3 bytes, expected 10.");
    EXPECT_FALSE(fs::exists(dir() / "runtime.bin.partial"));

    auto refused = request();
    // Nothing is expected to listen on loopback port 1, so the connection fails without a server
    // answering.
    refused.url = "http://127.0.0.1:1/x";
    const auto error = download_artifact(std::move(refused)).error();
    // The artifact by its name and the host once, with the transport's words.
    EXPECT_TRUE(error.starts_with("Failed to download runtime: Could not reach 127.0.0.1 ("))
        << error;
    EXPECT_TRUE(error.ends_with("). Check the network connection.")) << error;
    EXPECT_EQ(error.find("http://"), std::string::npos) << error;
}

// The expected digest is trimmed and compared without regard to case, and one made of blanks turns
// the check off. On a mismatch the message quotes the expected value as given, and the partial
// goes, so bad bytes are not resumed.
TEST_F(ArtifactDownload, DigestAcceptsCaseAndBlanksAndRemovesAMismatch) {
    server_.on("GET", "/runtime.bin", ScriptedResponse{.body = "payload"});
    // Hashing the same payload from a scratch file gives the expected digest without writing it
    // out by hand.
    write_text(home_.root() / "scratch", "payload");
    std::string digest = *sha256_file_hex(home_.root() / "scratch", 64);
    std::string upper = digest;
    std::ranges::transform(upper, upper.begin(), ::toupper);

    for (const std::string& accepted : {" " + upper + "\n", std::string("  ")}) {
        auto r = request();
        r.expected_sha256 = accepted;
        // On the second pass the destination already holds the first pass's file, and the download
        // still has to succeed.
        ASSERT_TRUE(download_artifact(std::move(r)));
    }
    auto wrong = request();
    wrong.expected_sha256 = "AB";
    EXPECT_EQ(download_artifact(std::move(wrong)).error(),
              "SHA-256 mismatch for runtime: expected AB, got " + digest + ".");
    EXPECT_FALSE(fs::exists(dir() / "runtime.bin.partial"));
}

TEST_F(ArtifactDownload, TokenGoesOnlyToItsOwnOriginAndNeverWithARangeFromZero) {
    // Both servers run locally, and a different port is enough to make a different origin. The
    // redirect must be followed without passing the Authorization header on.
    test::FakeHttpServer other;
    other.on("GET", "/mirror.bin", ScriptedResponse{.body = "mirrored"});
    server_.on("GET", "/runtime.bin",
               ScriptedResponse{.status = 302,
                                .headers = {{"Location", other.base_url() + "/mirror.bin"}}});
    auto r = request();
    r.token = "  hf_secret  ";
    ASSERT_TRUE(download_artifact(std::move(r)));
    const auto first = server_.requests().at(0);
    EXPECT_EQ(first.header("Authorization"), "Bearer hf_secret");
    EXPECT_EQ(first.header("Range"), "") << "a token request sends no range for offset 0";
    EXPECT_EQ(other.requests().at(0).header("Authorization"), "");
    EXPECT_EQ(read_text(dir() / "final" / "runtime.bin"), "mirrored");

    auto blank = request("/plain");
    server_.on("GET", "/plain", ScriptedResponse{.body = "p"});
    // A token of blanks counts as no token, so no Authorization header is sent, not even an empty
    // "Bearer".
    blank.token = "   ";
    ASSERT_TRUE(download_artifact(std::move(blank)));
    EXPECT_EQ(server_.requests("GET", "/plain").at(0).header("Authorization"), "");
}

// The server sends "def" and then goes silent, so the cancel has to interrupt a read that gets no
// more data. "abc" from before plus "def" must remain in the partial for a later resume, and
// nothing may appear at the destination.
TEST_F(ArtifactDownload, CancelFailsAndKeepsWhatArrived) {
    server_.on("GET", "/runtime.bin",
               ScriptedResponse{.status = 206, .chunks = {"def"}, .stall = true});
    auto r = request();
    write_text(r.partial_path, "abc");
    r.cancel_flag = make_cancel_flag();
    const auto started = std::chrono::steady_clock::now();
    // The flag is copied into the lambda because r is moved into the download while this thread
    // still needs it. The pause after the request arrives gives "def" time to reach the partial
    // file before the flag is raised.
    std::thread raiser([&, flag = r.cancel_flag] {
        server_.wait_for_requests(1, 5s);
        std::this_thread::sleep_for(200ms);
        flag->store(true);
    });
    // EXPECT and not ASSERT: an early return before join would destroy a joinable thread and
    // terminate the program.
    EXPECT_EQ(download_artifact(std::move(r)).error(), "Download cancelled.");
    raiser.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << "a silent body ends on cancel";
    EXPECT_EQ(read_text(dir() / "runtime.bin.partial"), "abcdef");
    EXPECT_FALSE(fs::exists(dir() / "final" / "runtime.bin"));
}

TEST(ArtifactProgress, PercentageAndJsonForm) {
    // A total of 0 gives 0 percent and no division by zero, and 50 of 10 bytes is capped at 100.
    EXPECT_EQ(make_download_progress("a", "b", "p", {}, {}, {}, 5, 0).percentage, 0.0);
    EXPECT_EQ(make_download_progress("a", "b", "p", {}, {}, {}, 50, 10).percentage, 100.0);
    EXPECT_EQ(make_download_progress("a", "b", "p", {}, {}, {}, 1, 4).percentage, 25.0);
    const auto json = serialize_artifact_download_progress(
        make_download_progress("ocr", "pack", "downloading", {}, {}, {}, 1, 4));
    // Comparing the dumped text also fixes the key order and shows that unset fields are written
    // as null, not left out.
    EXPECT_EQ(json.dump(),
              R"({"domain":"ocr","artifact_id":"pack","phase":"downloading","file":null,)"
              R"("file_index":null,"file_count":null,"downloaded_bytes":1,"total_bytes":4,)"
              R"("percentage":25.0,"error":null})");
}

// Cancelling raises the flag held for a domain and id but leaves the entry in place, so a repeat
// succeeds until the entry is unregistered. Registering the same key again swaps in a new flag,
// and the older one can no longer be reached.
TEST(ArtifactRegistry, CancelsByDomainAndArtifactId) {
    EXPECT_EQ(cancel_artifact_download_by_key("  ", "x").error(),
              "Download domain and artifact id are required.");
    const auto flag = register_artifact_download("tts", "voice-a");
    // Blanks matter in the lookup: " tts" is not "tts", and the message repeats it as given, hence
    // the two spaces.
    EXPECT_EQ(cancel_artifact_download_by_key(" tts", "voice-a").error(),
              "No active  tts download for 'voice-a'.");
    EXPECT_TRUE(cancel_artifact_download_by_key("tts", "voice-a"));
    EXPECT_TRUE(cancel_artifact_download_by_key("tts", "voice-a")) << "twice is fine";
    EXPECT_TRUE(flag->load());
    EXPECT_EQ(download_cancelled_error(flag).error(), "Download cancelled.");

    const auto second = register_artifact_download("tts", "voice-b");
    const auto replaced = register_artifact_download("tts", "voice-b");
    ASSERT_TRUE(cancel_artifact_download_by_key("tts", "voice-b"));
    EXPECT_FALSE(second->load()) << "only the newest registration is reachable";
    EXPECT_TRUE(replaced->load());
    // The registry is reached through free functions and outlives this test, so both keys are
    // taken out again.
    unregister_artifact_download("tts", "voice-b");
    unregister_artifact_download("tts", "voice-a");
    EXPECT_EQ(cancel_artifact_download_by_key("tts", "voice-a").error(),
              "No active tts download for 'voice-a'.");
    // A null flag means the download cannot be cancelled, which counts as not cancelled.
    EXPECT_TRUE(download_cancelled_error(nullptr));
}

// Runs each kind of answer to a resume against a partial with none, some and all of the ten bytes.
// With all ten held the first attempt still fails, and the retry asks for "bytes=10-", just past
// the end. Whatever the answer, the retry has to finish with the whole file.
TEST_F(ArtifactDownload, InterruptedDownloadFinishesWhateverThePartialHolds) {
    for (const std::string kind : {"206", "200", "416"}) {
        for (const std::size_t held : {0u, 6u, 10u}) {
            SCOPED_TRACE(fmt::format("{} bytes kept, server answers {}", held, kind));
            fs::remove_all(dir());
            testing::RangeServer upstream(kind);
            auto r = request();
            r.url = upstream.server.base_url() + "/f";
            r.expected_size = 10;
            upstream.interrupt_after = held;
            ASSERT_FALSE(download_artifact(r)) << "the first attempt is cut off";
            // The partial must exist even when no byte arrived, since file_size throws for a
            // missing file.
            ASSERT_EQ(fs::file_size(r.partial_path), held);

            upstream.interrupt_after.reset();
            const auto result = download_artifact(r);

            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(read_text(result->path), "0123456789");
            // Counts the whole file, including bytes kept from the first attempt.
            EXPECT_EQ(result->downloaded_bytes, 10u);
            EXPECT_FALSE(fs::exists(r.partial_path));
            // Request 0 is the interrupted attempt, so index 1 is the first one the retry sends.
            const auto resumed = upstream.server.requests().at(1);
            if (held > 0) {
                EXPECT_EQ(resumed.header("Range"), fmt::format("bytes={}-", held));
                EXPECT_EQ(resumed.header("If-Range"), "\"v1\"");
            }
        }
    }
}

// If-Range needs a strong validator. A strong ETag is preferred, a weak one (W/ prefix) gives way
// to Last-Modified, and with neither the Range goes out alone. The value comes from the first,
// interrupted answer and has to survive until the second call.
TEST_F(ArtifactDownload, ResumeSendsTheStrongValidatorItKept) {
    const std::string date = "Wed, 16 Dec 2026 10:00:00 GMT";
    const struct {
        std::string etag;
        std::string last_modified;
        std::string if_range;
    } cases[] = {
        {"\"v1\"", date, "\"v1\""},
        {"W/\"v1\"", date, date},  // a weak ETag cannot go in If-Range
        {"", date, date},
        {"", "", ""},  // nothing to compare: the resume goes on as before
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.etag + " / " + c.last_modified);
        fs::remove_all(dir());
        testing::RangeServer upstream("206");
        upstream.etag = c.etag;
        upstream.last_modified = c.last_modified;
        auto r = request();
        r.url = upstream.server.base_url() + "/f";
        upstream.interrupt_after = 6;
        ASSERT_FALSE(download_artifact(r));

        upstream.interrupt_after.reset();
        const auto result = download_artifact(r);

        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(read_text(result->path), "0123456789");
        const auto resumed = upstream.server.requests().at(1);
        EXPECT_EQ(resumed.header("Range"), "bytes=6-");
        EXPECT_EQ(resumed.header("If-Range"), c.if_range);
    }
}

// The first attempt keeps "abcdef" under ETag "v0", then the file changes. Sending "v0" in
// If-Range lets the server see the mismatch and send the whole new file. Without it the result
// could be "abcdef6789", which has the right length, so a size check would not notice.
TEST_F(ArtifactDownload, PartialOfAnOlderUpstreamFileStartsOver) {
    testing::RangeServer upstream("206");
    auto r = request();
    r.url = upstream.server.base_url() + "/f";
    upstream.content = "abcdefghij";
    upstream.etag = "\"v0\"";
    upstream.interrupt_after = 6;
    ASSERT_FALSE(download_artifact(r));

    upstream.content = "0123456789";
    upstream.etag = "\"v1\"";
    upstream.interrupt_after.reset();
    const auto result = download_artifact(r);

    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(read_text(result->path), "0123456789") << "never the old start with the new end";
    EXPECT_EQ(upstream.server.requests().at(1).header("If-Range"), "\"v0\"");
}

}  // namespace
}  // namespace wim_dax::models
