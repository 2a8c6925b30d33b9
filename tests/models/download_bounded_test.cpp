// A pinned download writes no more than its files' pinned lengths, whatever the hub sends, and
// gives a full drive back everything it wrote; both leave nothing in the staging folder. One
// that the hub trickles under the floor ends with a sentence and leaves what arrived staged,
// for the next start to resume.
#include <fmt/core.h>
#include <gtest/gtest.h>

#include <fstream>

#include "model_harness.h"
#include "models/file_digest.h"
#include "models/pinned_hub_download.h"
#include "range_server.h"
#include "support/fake_http_server.h"
#include "support/file_bytes.h"
#include "support/small_tmpfs.h"

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;
using testing::ranged_file;
using testing::write_text;

constexpr std::string_view kRevision = "0123456789abcdef0123456789abcdef01234567";
const std::string kTokens = "tokens of the model";

// The bytes the calling thread has handed to write(2) and its kin so far, the request lines
// sent on its sockets included.
std::uint64_t written_by_this_thread() {
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "wchar:") {
            return value;
        }
    }
    ADD_FAILURE() << "/proc/thread-self/io has no wchar line";
    return 0;
}

std::string repo_path(std::string_view name) {
    return fmt::format("/maker/tiny-ONNX/resolve/{}/{}", kRevision, name);
}

class DownloadBounded : public ::testing::Test {
protected:
    void SetUp() override {
        harness_.home.set_env("WIM_DAX_HF_BASE_URL", hub_.base_url());
        hub_.on("GET", fmt::format("/api/models/maker/tiny-ONNX/revision/{}", kRevision),
                test::ScriptedResponse{.body = "{}"});
        hub_.on("GET", repo_path("tokenizer.json"), ranged_file(kTokens));
    }

    std::string digest_of(std::string_view bytes) {
        const fs::path scratch = harness_.home.root() / "scratch";
        write_text(scratch, bytes);
        return *sha256_file_hex(scratch, 4096);
    }

    // The tokenizer, then `name` pinned at `size` bytes with the digest of `bytes`.
    std::expected<void, std::string> download(std::string_view name, std::uint64_t size,
                                              const std::string& bytes) {
        const std::string tokens_digest = digest_of(kTokens);
        const std::string digest = digest_of(bytes);
        const PinnedHubFile files[] = {
            {"tokenizer.json", "tokenizer.json", kTokens.size(), tokens_digest},
            {name, name, size, digest}};
        const PinnedHubSource source{"tiny", "maker/tiny-ONNX", kRevision, files};
        return download_pinned_hub_files(
            {.source = &source, .staging_dir = staging(), .install_dir = installed()});
    }

    fs::path staging() const { return harness_.stt_dir() / ".staging-tiny"; }
    fs::path installed() const { return harness_.stt_dir() / "tiny"; }

    testing::ModelHarness harness_;
    test::FakeHttpServer hub_;
};

TEST_F(DownloadBounded, APinnedFileSentWithoutEndIsCutAtItsSizeAndRemoved) {
    // Pieces smaller than the pinned length, so that the cut falls inside the body; the hub would
    // go on far past anything a bounded download takes in.
    hub_.on("GET", repo_path("config.json"),
            test::ScriptedResponse{.content_type = "application/octet-stream",
                                   .chunks = {std::string(1000, '{')},
                                   .repeat_until = 64 << 20});
    const std::uint64_t before = written_by_this_thread();
    const auto downloaded = download("config.json", 1983, std::string(1983, '{'));
    const std::uint64_t written = written_by_this_thread() - before;

    ASSERT_FALSE(downloaded);
    EXPECT_EQ(downloaded.error(),
              "The server sent more than the 1983 bytes of config.json; the download was "
              "stopped.");
    // Both files' promised bytes and the three requests' lines, nothing like the body.
    EXPECT_LE(written, kTokens.size() + 1983 + 8192);
    EXPECT_FALSE(fs::exists(staging())) << "nothing of the download is left to resume";
    EXPECT_FALSE(fs::exists(installed()));
}

TEST_F(DownloadBounded, AFullDriveIsGivenBackAllTheDownloadWroteAndSaysHowMuchMoreItNeeds) {
    auto drive = test::SmallTmpfs::mount(harness_.stt_dir(), 4);
    if (!drive) {
        GTEST_SKIP() << "A tmpfs could not be mounted here (" << drive.error()
                     << "); the test needs root.";
    }
    const std::string weights(6'000'000, 'w');
    hub_.on("GET", repo_path("model.onnx"), ranged_file(weights));

    const auto downloaded = download("model.onnx", weights.size(), weights);

    ASSERT_FALSE(downloaded);
    // All 4 MiB are free again, and the two files take 6,000,019 bytes.
    EXPECT_EQ(downloaded.error(),
              fmt::format("There is not enough free space in {} for maker/tiny-ONNX: it needs 2 MB "
                          "more.",
                          harness_.stt_dir().string()));
    EXPECT_TRUE(fs::is_empty(harness_.stt_dir())) << "the staging folder is gone";
}

// The floor set for the test: 4 KiB a second, judged each second. The file's bytes repeat a
// short pattern, so that the trickle sends them in order without an end of its own.
class DownloadFloors : public DownloadBounded {
protected:
    void SetUp() override {
        DownloadBounded::SetUp();
        harness_.home.set_env("WIM_DAX_DOWNLOAD_FLOOR_BYTES_PER_SECOND", "4096");
        harness_.home.set_env("WIM_DAX_DOWNLOAD_FLOOR_SECONDS", "1");
    }

    // Sends the file `piece` by `piece` with `pace` between them, from its start, the first
    // time; later requests are answered at once, a range with the rest, as the hub does when it
    // is quick again.
    void serve_weights(std::string piece, std::chrono::milliseconds pace) {
        hub_.on("GET", repo_path("model.onnx"),
                [this, piece, pace](const test::ReceivedRequest& r) {
                    const std::string range = r.header("Range");
                    if (range.starts_with("bytes=")) {
                        ranges_.push_back(range);
                        return test::ScriptedResponse{
                            .status = 206,
                            .content_type = "application/octet-stream",
                            .body = weights_.substr(std::stoull(range.substr(6)))};
                    }
                    if (std::exchange(trickled_, true)) {
                        return test::ScriptedResponse{.content_type = "application/octet-stream",
                                                      .body = weights_};
                    }
                    return test::ScriptedResponse{.content_type = "application/octet-stream",
                                                  .chunks = {piece},
                                                  .repeat_until = weights_.size(),
                                                  .chunk_delay = pace};
                });
    }

    fs::path staged_weights() const { return staging() / "model.onnx"; }

    const std::string pattern_ = "0123456789abcdef";
    const std::string weights_ = [this] {
        std::string bytes;
        while (bytes.size() < 256 * 1024) {
            bytes += pattern_;
        }
        return bytes;
    }();
    std::vector<std::string> ranges_;  // the hub's thread writes, the test reads once it answered
    bool trickled_ = false;
};

TEST_F(DownloadFloors, ATrickleUnderTheFloorEndsWithASentenceAndTheNextStartResumes) {
    const struct {
        const char* name;
        std::size_t piece_patterns;  // the pattern this many times a piece
        std::chrono::milliseconds pace;
        bool ends_under_the_floor;
    } cases[] = {
        {"16 bytes every 100 ms", 1, std::chrono::milliseconds(100), true},
        {"nothing for 1.5 s, then bytes", 1024, std::chrono::milliseconds(1500), true},
        {"16 KiB every 100 ms", 1024, std::chrono::milliseconds(100), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::remove_all(staging(), ignored);
        fs::remove_all(installed(), ignored);
        ranges_.clear();
        trickled_ = false;
        std::string piece;
        for (std::size_t i = 0; i < c.piece_patterns; ++i) {
            piece += pattern_;
        }
        serve_weights(piece, c.pace);
        const auto first = download("model.onnx", weights_.size(), weights_);
        if (!c.ends_under_the_floor) {
            EXPECT_TRUE(first) << first.error();
            EXPECT_TRUE(ranges_.empty());
            continue;
        }
        ASSERT_FALSE(first);
        EXPECT_EQ(first.error(),
                  "Stream failed for model.onnx: The download stayed under 4 KiB/s for 1 second "
                  "and was stopped; what arrived is kept, and the download resumes from it when "
                  "started again.");
        ASSERT_TRUE(fs::exists(staged_weights())) << "the staging is kept";
        const auto kept = fs::file_size(staged_weights());
        EXPECT_EQ(test::read_file(staged_weights()), weights_.substr(0, kept));
        EXPECT_FALSE(fs::exists(installed()));

        const auto second = download("model.onnx", weights_.size(), weights_);
        ASSERT_TRUE(second) << second.error();
        if (kept > 0) {
            EXPECT_EQ(ranges_, (std::vector<std::string>{fmt::format("bytes={}-", kept)}))
                << "resumed where the first stopped";
        }
        EXPECT_EQ(test::read_file(installed() / "model.onnx"), weights_);
    }
}

}  // namespace
}  // namespace wim_dax::models
