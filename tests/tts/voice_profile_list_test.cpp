// The saved voice profiles as listed: order by lower-cased label, the state of each reference
// recording, and the folders that end the listing.
#include "tts/voice_profile_list.h"

#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/temp_home.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

class VoiceProfileList : public ::testing::Test {
protected:
    // Writes the record as raw JSON and not through the store's own writer, so that a test can put
    // values of its choice in it. The folder name doubles as the id, and the folder is returned
    // for adding recordings.
    fs::path add(const std::string& folder, const std::string& label,
                 nlohmann::json extra = nlohmann::json::object()) {
        const fs::path dir = *tts_profiles_dir() / folder;
        fs::create_directories(dir);
        nlohmann::json record = {{"id", folder},
                                 {"label", label},
                                 {"compatible_provider_ids", {"xtts"}},
                                 {"compatible_model_ids", {"xtts-v2"}}};
        // Keys in extra replace those of the same name and add the others.
        record.update(extra);
        std::ofstream(dir / "profile.json") << record.dump();
        return dir;
    }

    // Built anew with the fixture for each test, so profiles of one test do not show up in the
    // next.
    test::TempHome home;
};

TEST_F(VoiceProfileList, NoFolderIsNoProfiles) {
    // The profiles folder was not even created here; that counts as an empty list and not as an
    // error.
    EXPECT_EQ(list_voice_profiles(), std::vector<TtsVoiceProfileDescriptor>{});
}

TEST_F(VoiceProfileList, LabelsSortByTheirLowerCaseAndEqualOnesKeepTheFolderOrder) {
    add("z", "Zed");
    add("b", "beta");
    add("a1", "Alpha");
    add("a2", "alpha");
    // Lowered past ASCII, "Ébène" follows "éa"; by bytes, or lowered as ASCII, it comes first.
    add("e1", "\u00c9b\u00e8ne");
    add("e2", "\u00e9a");
    // A plain file among the folders is passed over and does not fail the listing.
    std::ofstream(*tts_profiles_dir() / "notes.txt") << "stray";
    std::vector<std::string> alphas;  // as the folder listing returns them
    // The order of a directory listing is unspecified, so the expected order of the two equal
    // labels is taken from the folder itself. This relies on the folder staying unchanged between
    // this pass and the listing.
    for (const auto& entry : fs::directory_iterator(*tts_profiles_dir())) {
        const auto name = entry.path().filename().string();
        if (name == "a1" || name == "a2") {
            alphas.push_back(name);
        }
    }
    const auto listed = list_voice_profiles();
    ASSERT_TRUE(listed) << listed.error();
    std::vector<std::string> ids;
    for (const auto& profile : *listed) {
        ids.push_back(profile.id);
    }
    // Lowered, the labels are alpha twice, beta, zed, éa and ébène. The accented ones come last
    // because the bytes of é are greater than those of z.
    EXPECT_EQ(ids, (std::vector<std::string>{alphas[0], alphas[1], "b", "z", "e2", "e1"}));
}

TEST_F(VoiceProfileList, TheRecordingCountsOnlyWhenItIsInTheProfileFolder) {
    const fs::path with = add("with", "A", {{"reference_audio_file_name", "ref.wav"}});
    std::ofstream(with / "ref.wav") << "RIFF";
    add("deleted", "B", {{"reference_audio_file_name", "gone.wav"}});
    // This path leads to a recording that does exist, so it is refused for lying outside the
    // profile's own folder and not for being absent.
    add("outside", "C", {{"reference_audio_file_name", "../with/ref.wav"}});
    const auto listed = list_voice_profiles();
    ASSERT_TRUE(listed) << listed.error();
    // The labels A, B and C fix the positions 0, 1 and 2 used below, and the size must hold before
    // they are indexed.
    ASSERT_EQ(listed->size(), 3u);
    EXPECT_TRUE((*listed)[0].has_reference_audio);
    EXPECT_TRUE((*listed)[0].ready);
    EXPECT_EQ((*listed)[0].reference_audio_path, (with / "ref.wav").string());
    // Without a usable recording the profile is still listed, but it is not ready and gives no
    // path.
    for (const std::size_t i : {1u, 2u}) {
        EXPECT_FALSE((*listed)[i].has_reference_audio) << (*listed)[i].id;
        EXPECT_FALSE((*listed)[i].ready) << (*listed)[i].id;
        EXPECT_EQ((*listed)[i].reference_audio_path, std::nullopt) << (*listed)[i].id;
    }
}

TEST_F(VoiceProfileList, AProfileThatCannotBeReadEndsTheListing) {
    add("good", "Good");
    // A folder without profile.json. The readable profile beside it does not save the listing: the
    // result is the error, with no partial list.
    fs::create_directories(*tts_profiles_dir() / "empty");
    const auto listed = list_voice_profiles();
    ASSERT_FALSE(listed);
    EXPECT_TRUE(listed.error().starts_with("Failed to read TTS profile metadata: "))
        << listed.error();
}

TEST_F(VoiceProfileList, AnUnreadableFolderFails) {
    // The parent has to exist, or the next line would write nothing and leave a missing folder,
    // which lists as empty and does not fail.
    fs::create_directories(tts_profiles_dir()->parent_path());
    std::ofstream(*tts_profiles_dir()) << "a file where the folder should be";
    const auto listed = list_voice_profiles();
    ASSERT_FALSE(listed);
    EXPECT_TRUE(listed.error().starts_with("Failed to read TTS profile directory: "))
        << listed.error();
}

}  // namespace
}  // namespace wim_dax::tts
