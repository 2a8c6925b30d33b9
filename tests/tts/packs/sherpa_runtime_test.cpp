// Fetching the Sherpa-ONNX runtime: an unpacked one is used as it is, the mirror comes first and
// the upstream release second, each only with its digest, and an archive without the program
// is refused.
#include "tts/packs/sherpa_runtime.h"
#include "tts/packs/tts_archives.h"

#include <gtest/gtest.h>

#include "models/file_digest.h"
#include "pack_fixture.h"
#include "support/fake_http_server.h"
#include "support/temp_home.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUpstreamPath =
    "/k2-fsa/sherpa-onnx/releases/download/v1.12.20/sherpa-onnx-v1.12.20-linux-x64-shared.tar.bz2";
constexpr std::string_view kMirrorPath = "/releases/tts-sherpa-runtime-linux-x64.tar.gz";

class SherpaRuntime : public ::testing::Test {
protected:
    SherpaRuntime() {
        home.set_env("WIM_DAX_TTS_MODELS_BASE_URL", server.base_url() + "/releases/");
        home.set_env("WIM_DAX_GITHUB_URL", server.base_url());
        home.set_env("WIM_DAX_SHERPA_RUNTIME_SHA256", "");
        home.set_env("WIM_DAX_SHERPA_UPSTREAM_SHA256", "");
    }

    // A release archive of the runtime, its program inside a wrapper folder unless `program`
    // is false; the SHA-256 of its bytes.
    std::string serve_upstream(bool program) {
        const auto archive = home.root() / "upstream.tar.bz2";
        std::vector<test::ArchiveEntry> entries = {
            {.name = "sherpa-onnx-v1.12.20-linux-x64-shared/lib/libsherpa-onnx-c-api.so",
             .data = "so"}};
        if (program) {
            entries.push_back(
                {.name = "sherpa-onnx-v1.12.20-linux-x64-shared/bin/sherpa-onnx-offline-tts",
                 .data = "#!/bin/sh\n",
                 .mode = 0755});
        }
        test::write_archive(archive, "bz2", entries);
        server.on("GET", std::string(kUpstreamPath),
                  {test::ScriptedResponse{.body = test::read_file(archive)}});
        return *models::sha256_file_hex(archive, 4096);
    }

    test::TempHome home;
    test::FakeHttpServer server;
};

TEST_F(SherpaRuntime, AnUnpackedRuntimeIsFoundWithoutARequest) {
    test::install_sherpa_stand_in(*sherpa_runtime_dir() / "wrapper");
    const auto program = ensure_sherpa_runtime(nullptr);
    ASSERT_TRUE(program) << program.error();
    EXPECT_EQ(*program, *sherpa_runtime_dir() / "wrapper" / "bin" / "sherpa-onnx-offline-tts");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SherpaRuntime, WithoutADigestNothingIsFetched) {
    EXPECT_EQ(ensure_sherpa_runtime(nullptr).error(),
              "No verified Sherpa-ONNX runtime is configured for this system.");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SherpaRuntime, AMissingMirrorCopyFallsBackToTheUpstreamRelease) {
    home.set_env("WIM_DAX_SHERPA_RUNTIME_SHA256", std::string(64, 'a'));
    home.set_env("WIM_DAX_SHERPA_UPSTREAM_SHA256", serve_upstream(true));
    const auto program = ensure_sherpa_runtime(nullptr);
    ASSERT_TRUE(program) << program.error();
    EXPECT_EQ(*program, *sherpa_runtime_dir() / "sherpa-onnx-v1.12.20-linux-x64-shared" / "bin" /
                            "sherpa-onnx-offline-tts");
    EXPECT_TRUE(fs::is_regular_file(*program));
    EXPECT_EQ(server.requests("GET", kMirrorPath).size(), 1u);
    EXPECT_EQ(server.requests("GET", kUpstreamPath).size(), 1u);
}

TEST_F(SherpaRuntime, AnArchiveWithoutTheProgramIsRefused) {
    home.set_env("WIM_DAX_SHERPA_UPSTREAM_SHA256", serve_upstream(false));
    EXPECT_EQ(ensure_sherpa_runtime(nullptr).error(),
              "Sherpa-ONNX runtime download completed, but the offline-tts binary is missing.");
    EXPECT_TRUE(server.requests("GET", kMirrorPath).empty());  // no digest for the mirror
}

TEST(SherpaRuntimeArchive, EntryNamesStayInsideTheDestination) {
    const std::pair<std::string, std::string> kept[] = {
        {"./bin/tool", "bin/tool"}, {"bin/./tool", "bin/tool"}, {"./", ""}, {"", ""}};
    for (const auto& [entry, path] : kept) {
        EXPECT_EQ(sanitize_tts_archive_path(entry), fs::path(path)) << entry;
    }
    for (const auto* entry : {"../evil", "/etc/x", "bin/../../x", "bin/../x"}) {
        EXPECT_EQ(sanitize_tts_archive_path(entry).error(),
                  "TTS archive contains unsafe path: " + std::string(entry))
            << entry;
    }
}

}  // namespace
}  // namespace wim_dax::tts
