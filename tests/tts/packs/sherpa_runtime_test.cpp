// Installing the Sherpa-ONNX runtime from its wheels: an unpacked one is used as it is, a wheel
// is taken only with its pinned digest, and every refusal leaves nothing behind.
#include "tts/packs/sherpa_runtime.h"
#include "tts/packs/tts_archives.h"

#include <gtest/gtest.h>

#include "models/file_digest.h"
#include "pack_fixture.h"
#include "package_index.h"
#include "support/event_recorder.h"
#include "support/temp_home.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

// The file name carries the version and the platform. The tests use it for the served file, for
// its path in the wheels folder and in the expected error, so the three cannot drift apart.
constexpr std::string_view kBinWheel = "sherpa_onnx_bin-1.12.20-py3-none-manylinux2014_x86_64.whl";

class SherpaRuntime : public ::testing::Test {
protected:
    // Nothing left beside the runtime folder: no staging folder, no wheel, no environment.
    bool nothing_installed() const {
        const auto folder = *sherpa_runtime_dir();
        std::error_code error;
        // A parent folder that does not exist counts as nothing installed. One that exists must be
        // empty, and a failing is_empty returns false, so an unreadable folder does not pass as
        // empty.
        return !fs::exists(folder) &&
               (!fs::exists(folder.parent_path()) || fs::is_empty(folder.parent_path(), error));
    }

    test::TempHome home;
    // Built from home, so it has to be declared after it: members are initialised in declaration
    // order.
    test::FakePackageIndex index{home};
    test::EventRecorder events;
};

TEST_F(SherpaRuntime, AnUnpackedRuntimeIsFoundWithoutARequest) {
    test::install_sherpa_stand_in(*sherpa_runtime_dir() / "wrapper");
    const auto program = ensure_sherpa_runtime(nullptr);
    ASSERT_TRUE(program) << program.error();
    EXPECT_EQ(*program, *sherpa_runtime_dir() / "wrapper" / "bin" / "sherpa-onnx-offline-tts");
    EXPECT_EQ(index.file_requests(), 0u);
}

TEST_F(SherpaRuntime, AWheelWhoseBytesDifferFromItsDigestIsRefusedAndLeavesNothing) {
    // The wheel has the expected name but made-up contents, so its digest cannot equal the pinned
    // one.
    index.serve({.package = "sherpa-onnx-bin",
                 .file = std::string(kBinWheel),
                 .members = {{"sherpa_onnx_bin-1.12.20.data/data/bin/sherpa-onnx-offline-tts",
                              "#!/bin/sh\n"}}});
    // Computed from the file being served, because the error has to quote the digest that was
    // found next to the one that was expected.
    const auto actual = *models::sha256_file_hex(home.root() / "wheels" / kBinWheel, 4096);
    const auto refused = ensure_sherpa_runtime(&events, {}, "tts-sherpa-en-us-lessac-medium");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "SHA-256 mismatch for the Sherpa-ONNX runtime file " + std::string(kBinWheel) +
                  ": expected efe5f54aa231bbda3730ff31bbca98fdcecef5eb6c159fc237ed3cfed9e3a8b9, "
                  "got " +
                  actual);
    EXPECT_TRUE(nothing_installed());
    EXPECT_EQ(index.file_requests(), 1u) << "the second wheel is not fetched";
    // The page saw the wheel fetched and then checked, under the pack it installs for.
    std::vector<std::string> stages;
    for (const auto& event : events.payloads("tts-hf-download-progress")) {
        // The pack id passed as the third argument comes back as repo_id, which ties the runtime's
        // progress to that pack.
        EXPECT_EQ(event["repo_id"], "tts-sherpa-en-us-lessac-medium");
        stages.push_back(event["stage"].get<std::string>());
    }
    // The list ends at "verifying": the mismatch stops the install before a later stage is
    // announced.
    EXPECT_EQ(stages, (std::vector<std::string>{"preparing", "downloading", "verifying"}));
}

TEST_F(SherpaRuntime, AnIndexWithoutTheWheelsIsRefusedInASentence) {
    // The index has been given no wheel to serve, so the first package already fails and is the
    // one named.
    EXPECT_EQ(ensure_sherpa_runtime(nullptr).error(),
              "pip could not download sherpa-onnx-bin 1.12.20 for the Sherpa-ONNX runtime; check "
              "the network and pip's package index settings.");
    EXPECT_TRUE(nothing_installed());
}

TEST(SherpaRuntimeArchive, EntryNamesStayInsideTheDestination) {
    // A "." part is dropped wherever it stands, so "bin/./tool" becomes "bin/tool". An entry for
    // the root folder itself yields an empty path and not an error.
    const std::pair<std::string, std::string> kept[] = {
        {"./bin/tool", "bin/tool"}, {"bin/./tool", "bin/tool"}, {"./", ""}, {"", ""}};
    for (const auto& [entry, path] : kept) {
        EXPECT_EQ(sanitize_tts_archive_path(entry), fs::path(path)) << entry;
    }
    // A ".." part is refused even where the result would stay inside: "bin/../x" would resolve to
    // "x".
    for (const auto* entry : {"../evil", "/etc/x", "bin/../../x", "bin/../x"}) {
        EXPECT_EQ(sanitize_tts_archive_path(entry).error(),
                  "TTS archive contains unsafe path: " + std::string(entry))
            << entry;
    }
}

}  // namespace
}  // namespace wim_dax::tts
