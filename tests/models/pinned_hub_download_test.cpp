// Files of a pinned hub commit fetched against a fake hub on 127.0.0.1: resumed, verified and
// installed under the engine's names; a wrong byte or an unknown commit leaves no model folder.
#include "models/pinned_hub_download.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "model_harness.h"
#include "models/file_digest.h"
#include "range_server.h"
#include "support/fake_http_server.h"

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;
using testing::ranged_file;
using testing::read_text;
using testing::write_text;

constexpr std::string_view kRevision = "0123456789abcdef0123456789abcdef01234567";
// The path repeats the commit in kRevision by hand, while file_path inserts the constant, so the
// two have to be changed together.
constexpr std::string_view kRevisionPath =
    "/api/models/maker/tiny-ONNX/revision/0123456789abcdef0123456789abcdef01234567";
// The two texts are 13 and 19 bytes long, so a complete download counts 32 bytes.
const std::string kEncoder = "encoder bytes";
const std::string kTokens = "tokens of the model";

class PinnedHubDownload : public ::testing::Test {
protected:
    // The digests have to be computed before files_ is filled with them. The answer scripted for
    // the commit lets each test add just the file routes it needs, or replace that answer with a
    // failure.
    void SetUp() override {
        harness_.home.set_env("WIM_DAX_HF_BASE_URL", hub_.base_url());
        encoder_digest_ = digest_of(kEncoder);
        tokens_digest_ = digest_of(kTokens);
        files_[0] = {"onnx/encoder_quantized.onnx", "encoder.onnx", kEncoder.size(),
                     encoder_digest_};
        files_[1] = {"tokenizer.json", "tokenizer.json", kTokens.size(), tokens_digest_};
        hub_.on("GET", std::string(kRevisionPath), test::ScriptedResponse{.body = "{}"});
    }

    // The digest function reads a file, so the bytes go through a scratch file first. It lies
    // directly under the home's root, apart from the staging and install folders that the tests
    // check.
    std::string digest_of(std::string_view bytes) {
        const fs::path scratch = harness_.home.root() / "scratch";
        write_text(scratch, bytes);
        return *sha256_file_hex(scratch, 4096);
    }

    static std::string file_path(std::string_view name) {
        return fmt::format("/maker/tiny-ONNX/resolve/{}/{}", kRevision, name);
    }

    // The progress callback stores every record in phases_, so a test can check the whole sequence
    // afterwards as well as the last state.
    std::expected<void, std::string> download() {
        return download_pinned_hub_files({
            .source = &source_,
            .staging_dir = staging(),
            .install_dir = installed(),
            .progress = [this](ArtifactDownloadProgress record) { phases_.push_back(record); },
        });
    }

    fs::path staging() const { return harness_.stt_dir() / ".staging-tiny"; }
    fs::path installed() const { return harness_.stt_dir() / "tiny"; }

    testing::ModelHarness harness_;
    test::FakeHttpServer hub_;
    std::string encoder_digest_;
    std::string tokens_digest_;
    PinnedHubFile files_[2];
    // The source is built from files_ before SetUp has filled the array, and the entries written
    // later are still the ones downloaded. For this, files_ must be declared above it and must not
    // be replaced by a copy.
    PinnedHubSource source_{"tiny", "maker/tiny-ONNX", kRevision, files_};
    std::vector<ArtifactDownloadProgress> phases_;
};

TEST_F(PinnedHubDownload, ResumesVerifiesAndInstallsUnderTheEnginesNames) {
    hub_.on("GET", file_path("onnx/encoder_quantized.onnx"), ranged_file(kEncoder));
    hub_.on("GET", file_path("tokenizer.json"), ranged_file(kTokens));
    // Four of the encoder's 13 bytes are already staged, so the request must ask for the rest with
    // "bytes=4-" and the finished file must join both parts correctly.
    write_text(staging() / "encoder.onnx", kEncoder.substr(0, 4));  // an earlier attempt

    ASSERT_TRUE(download()) << (phases_.empty() ? "" : phases_.back().phase);
    EXPECT_EQ(read_text(installed() / "encoder.onnx"), kEncoder);
    EXPECT_EQ(read_text(installed() / "tokenizer.json"), kTokens);
    EXPECT_FALSE(fs::exists(staging()));
    EXPECT_EQ(hub_.requests("GET", file_path("onnx/encoder_quantized.onnx")).at(0).header("Range"),
              "bytes=4-");
    std::vector<std::string> verified;
    for (const auto& record : phases_) {
        // The total covers both files from the first record on, 32 bytes, so progress does not
        // jump when the second file starts.
        EXPECT_EQ(record.total_bytes, kEncoder.size() + kTokens.size());
        if (record.phase == "verifying") {
            verified.push_back(record.file.value_or(""));
        }
    }
    // Records name a file by its path on the hub, not by the name it is saved under, and the files
    // are verified in the order in which the source lists them.
    EXPECT_EQ(verified,
              (std::vector<std::string>{"onnx/encoder_quantized.onnx", "tokenizer.json"}));
    EXPECT_EQ(phases_.back().phase, "complete");
    EXPECT_EQ(phases_.back().downloaded_bytes, kEncoder.size() + kTokens.size());
}

TEST_F(PinnedHubDownload, RefusesBytesThatDifferFromTheDigestAndKeepsNoModelFolder) {
    // The forged text has the same length as the real one, so a size check cannot catch it and the
    // digest has to.
    const std::string forged(kTokens.size(), 'x');
    hub_.on("GET", file_path("onnx/encoder_quantized.onnx"), ranged_file(kEncoder));
    hub_.on("GET", file_path("tokenizer.json"), ranged_file(forged));

    const auto result = download();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), fmt::format("SHA-256 mismatch for downloaded model: expected {}, "
                                          "got {}",
                                          tokens_digest_, digest_of(forged)));
    EXPECT_FALSE(fs::exists(staging())) << "not even the verified first file";
    EXPECT_FALSE(fs::exists(installed()));
}

TEST_F(PinnedHubDownload, ACommitTheHubDoesNotKnowIsNamed) {
    // This replaces the successful answer that SetUp scripted for the same path.
    hub_.on("GET", std::string(kRevisionPath), test::ScriptedResponse{.status = 404});

    const auto result = download();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              "Revision 0123456789abcdef0123456789abcdef01234567 of maker/tiny-ONNX was not "
              "found on Hugging Face.");
    // A single request proves that the commit is looked up before the first file.
    EXPECT_EQ(hub_.requests().size(), 1u) << "no file is asked for";
    EXPECT_FALSE(fs::exists(installed()));
}

// The catalogue row through the manager: the same refusal, and the row is idle again.
TEST_F(PinnedHubDownload, TheMoonshineRowSaysWhenItsCommitIsGone) {
    // This uses the catalogue's own source. The fake hub has no answer scripted for that commit,
    // and the manager is expected to report it as a missing revision.
    const auto* moonshine = pinned_hub_source("moonshine-base");
    ASSERT_NE(moonshine, nullptr);
    const auto models = harness_.manager();

    const auto result = models->download_model("moonshine-base");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), missing_revision_error(*moonshine));
    EXPECT_EQ(hub_.requests().at(0).path,
              fmt::format("/api/models/{}/revision/{}", moonshine->repo_id, moonshine->revision));
    // The downloading flag has to be cleared on failure too, or the row would look busy after the
    // call has returned.
    EXPECT_FALSE(models->get_model_info("moonshine-base")->is_downloading);
    EXPECT_FALSE(fs::exists(harness_.stt_dir() / "moonshine-base"));
}

}  // namespace
}  // namespace wim_dax::models
