// A fixed set of Hub files: fetched into a staging folder, which replaces the install folder only
// once every file is whole; a refusal takes the staging folder away, a broken body leaves it.
#include "tts/install/tts_hf_files.h"

#include <gtest/gtest.h>

#include "../packs/pack_fixture.h"
#include "install_fixture.h"

namespace wim_dax::tts::install {
namespace {

namespace fs = std::filesystem;
using test::file_tree;
using test::ScriptedResponse;
using test::staging_dirs;

constexpr std::string_view kLabel = "VibeVoice assets";
const std::string kRepo = "org/voice";

class TtsHfFiles : public ::testing::Test {
protected:
    // Each test starts with an old install and a first file that downloads; the tests decide what
    // happens to b.json, which answers 404 unless served.
    TtsHfFiles() {
        test::write_file(install / "old.txt", "old");
        fixture.serve_file(kRepo, "a.json", {.body = "first"});
    }

    std::expected<void, std::string> install_files(const std::vector<HfFileEntry>& files,
                                                   const fs::path& folder) {
        return install_tts_hf_files(nullptr, kRepo, files, folder, kLabel);
    }

    // Each entry gives the path in the repository, the path below the install folder and an
    // optional digest. The second file's two paths differ, so its subfolder has to be created.
    const std::vector<HfFileEntry> two_files{{"a.json", "a.json", std::nullopt},
                                             {"b.json", "sub/b.json", std::nullopt}};
    test::InstallHome fixture;
    // Declared after `fixture`, whose home gives the path; the constructor body then writes into
    // it.
    fs::path install = fixture.home.root() / "store" / "vibevoice";
    const std::map<std::string, std::string> old_tree{{"old.txt", "old"}};
};

TEST_F(TtsHfFiles, ARefusedCallTouchesNothing) {
    const auto fresh = fixture.home.root() / "fresh" / "set";
    EXPECT_EQ(install_files({}, fresh).error(), "No files configured for VibeVoice assets.");
    // Checking the parent covers a staging folder as well, since that would be created beside
    // `fresh`.
    EXPECT_FALSE(fs::exists(fresh.parent_path()));
    // The root has no folder name and no place beside it for staging.
    EXPECT_EQ(install_files(two_files, "/").error(), "Invalid install directory '/'.");
    EXPECT_TRUE(fixture.hub.requests().empty());
}

TEST_F(TtsHfFiles, SuccessLeavesExactlyTheListedFilesAndSendsTheToken) {
    fixture.home.set_env("HF_TOKEN", "hf_secret");
    fixture.serve_file(kRepo, "b.json", {.body = "second"});
    ASSERT_TRUE(install_files(two_files, install));
    // old.txt is gone, so the staging folder replaces the old one and is not merged into it.
    EXPECT_EQ(file_tree(install),
              (std::map<std::string, std::string>{{"a.json", "first"}, {"sub/b.json", "second"}}));
    EXPECT_TRUE(staging_dirs(install).empty());
    ASSERT_EQ(fixture.hub.requests().size(), 2u);
    for (const auto& request : fixture.hub.requests()) {
        EXPECT_EQ(request.header("Authorization"), "Bearer hf_secret");
    }
}

TEST_F(TtsHfFiles, SpacesInFolderAndFileNamesAreSentEscaped) {
    fixture.serve_file(kRepo, "my dir/a b.json", {.body = "spaced"});
    // Escaping concerns the request alone: the '/' between folders stays as it is, and the file on
    // disk keeps its space.
    ASSERT_TRUE(install_files({{"my dir/a b.json", "a b.json", std::nullopt}}, install));
    EXPECT_EQ(fixture.hub.requests().at(0).target, "/org/voice/resolve/main/my%20dir/a%20b.json");
    EXPECT_EQ(test::read_file(install / "a b.json"), "spaced");
}

TEST_F(TtsHfFiles, ARefusedSecondFileTakesTheStagingFolderAndKeepsTheOldOne) {
    // a.json has already been staged when b.json gets its 404, so there is something to clear
    // away.
    const auto failed = install_files(two_files, install);
    EXPECT_EQ(failed.error(), "Failed to download b.json for VibeVoice assets: HTTP 404 Not Found");
    EXPECT_TRUE(staging_dirs(install).empty());
    EXPECT_EQ(file_tree(install), old_tree);
}

TEST_F(TtsHfFiles, ABrokenSecondBodyLeavesTheStagingFolderAndTheOldOne) {
    // Announces 100 bytes and sends 3, so the answer starts well and breaks in the body, unlike a
    // 404.
    fixture.serve_file(kRepo, "b.json", {.body = "sec", .declared_length = 100});
    const auto failed = install_files(two_files, install);
    EXPECT_TRUE(failed.error().starts_with("Download stream failed for b.json: "))
        << failed.error();
    const auto staged = staging_dirs(install);
    ASSERT_EQ(staged.size(), 1u);
    EXPECT_EQ(test::read_file(staged[0] / "a.json"), "first");
    // The unfinished file stays too, under its final name inside the staging folder, so a file's
    // presence there does not mean it is whole.
    EXPECT_TRUE(fs::exists(staged[0] / "sub" / "b.json"));
    EXPECT_EQ(file_tree(install), old_tree);
}

TEST_F(TtsHfFiles, AProgramWithAnotherDigestIsThrownAway) {
    // A well-formed digest that the body "second" does not have. The file arrives whole, so the
    // digest alone refuses it, and the staging folder goes as it does after a refused request.
    const std::string expected(64, 'a');
    fixture.serve_file(kRepo, "b.json", {.body = "second"});
    const auto mismatch = install_files(
        {{"a.json", "a.json", std::nullopt}, {"b.json", "b.json", expected}}, install);
    EXPECT_EQ(mismatch.error(),
              "SHA-256 mismatch for b.json: expected " + expected +
                  ", got 16367aacb67a4a017c8da8ab95682ccb390863780f7114dda0a0e0c55644c7c4.");
    EXPECT_TRUE(staging_dirs(install).empty());
    EXPECT_EQ(file_tree(install), old_tree);
}

}  // namespace
}  // namespace wim_dax::tts::install
