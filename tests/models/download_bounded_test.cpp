// A pinned download writes no more than its files' pinned lengths, whatever the hub sends, and
// gives a full drive back everything it wrote; both leave nothing in the staging folder.
#include <fmt/core.h>
#include <gtest/gtest.h>

#include <fstream>

#include "model_harness.h"
#include "models/file_digest.h"
#include "models/pinned_hub_download.h"
#include "range_server.h"
#include "support/fake_http_server.h"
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

}  // namespace
}  // namespace wim_dax::models
