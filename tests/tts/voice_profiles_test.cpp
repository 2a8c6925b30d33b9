// The voice profile store: records read with their defaults, the compatibility lists and the
// reference recording, which never comes from outside the profile's folder.
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/storage/storage_paths.h"
#include "settings/field/selected_tts_profile_id.h"
#include "settings/settings_copy.h"
#include "support/temp_home.h"
#include "tts/voice_profiles.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Writes records straight to disk and reads them back through the store. The home folder is made
// anew for each test.
class VoiceProfiles : public ::testing::Test {
protected:
    fs::path profiles() { return tts_profiles_dir().value(); }

    // Takes a whole path and not just a name, so that a test can also put a profile outside the
    // store. The stream is a temporary and closes at the end of its statement, so the record is
    // complete on disk before the folder is returned.
    fs::path write_profile(const fs::path& folder, const nlohmann::json& record) {
        fs::create_directories(folder);
        std::ofstream(folder / "profile.json") << record.dump(2);
        return folder;
    }

    // The smallest record the tests load: an id, a label and both compatibility lists. Keys in
    // extra replace or add to these. The id stays "p1" unless extra changes it, even when the
    // record goes into a folder of another name.
    static nlohmann::json record(nlohmann::json extra = nlohmann::json::object()) {
        nlohmann::json value = {{"id", "p1"},
                                {"label", "Ada"},
                                {"compatible_provider_ids", {"xtts"}},
                                {"compatible_model_ids", {"xtts-v2"}}};
        value.update(extra);
        return value;
    }

    test::TempHome home;
};

TEST_F(VoiceProfiles, MissingKeysTakeTheirDefaults) {
    // Only the four keys of the basic record are present, so each value below is a default
    // supplied by the reader.
    const auto profile = load_voice_profile(write_profile(profiles() / "p1", record())).value();
    EXPECT_FLOAT_EQ(profile.satisfactory_threshold_secs, 60.0f);
    EXPECT_FALSE(profile.fully_optimized);
    EXPECT_FALSE(profile.continuous_improvement_enabled);
    EXPECT_EQ(profile.sample_rate_hz, std::nullopt);
    EXPECT_EQ(profile.reference_audio_file_name, std::nullopt);
}

TEST_F(VoiceProfiles, BadRecordsFailWithTheParserText) {
    // The records are given as text because a JSON object in memory cannot hold the same key
    // twice, and one case needs just that.
    const struct {
        std::string_view name;
        std::string text;
        std::string_view error_part;
    } cases[] = {
        {"no model list", R"({"id":"p","label":"L","compatible_provider_ids":["xtts"]})",
         "missing field `compatible_model_ids`"},
        {"a key twice",
         R"({"id":"p","id":"q","label":"L","compatible_provider_ids":[],"compatible_model_ids":[]})",
         "duplicate field `id`"},
        {"not an object", "[1, 2]", "struct StoredTtsVoiceProfile"},
    };
    for (const auto& c : cases) {
        // The cases share one folder. Opening the file truncates it, so each text replaces the one
        // before.
        const auto folder = profiles() / "bad";
        fs::create_directories(folder);
        std::ofstream(folder / "profile.json") << c.text;
        const auto loaded = load_voice_profile(folder);
        // The error may only be read from a failed result, so a record that loads by mistake ends
        // the test here.
        ASSERT_FALSE(loaded) << c.name;
        EXPECT_TRUE(loaded.error().starts_with("Failed to parse TTS profile metadata: ")) << c.name;
        // The fixed prefix says which step failed; the part searched for here has to name the
        // field, or the expected type when the record is not an object.
        EXPECT_NE(loaded.error().find(c.error_part), std::string::npos) << loaded.error();
    }
    // A missing file fails at the reading step, so its prefix differs from that of a record that
    // does not parse.
    EXPECT_TRUE(load_voice_profile(profiles() / "absent")
                    .error()
                    .starts_with("Failed to read TTS profile metadata: "));
}

TEST_F(VoiceProfiles, CompatibilityListsAreCleanedOrDefaulted) {
    const auto defaults = default_profile_compatibility();
    // Trimming comes before removing duplicates, so " xtts " and "xtts" become one entry. If one
    // list is empty, both are replaced by the defaults and the given provider is dropped too. The
    // Qwen3 pair is replaced only when it stands alone: with "csm-1b" beside it the lists are
    // kept, and the models come back sorted.
    const struct {
        std::string_view name;
        Strings providers;
        Strings models;
        ProfileCompatibility expected;
    } cases[] = {
        {"trimmed, blank dropped, each once",
         {" xtts ", "xtts", ""},
         {"xtts-v2"},
         {{"xtts"}, {"xtts-v2"}}},
        {"an empty model list", {"xtts"}, {}, defaults},
        {"the Qwen3 placeholder pair", {"qwen3_native"}, {"qwen3-0.6b-base"}, defaults},
        {"Qwen3 with another model stays",
         {"qwen3_native"},
         {"qwen3-0.6b-base", "csm-1b"},
         {{"qwen3_native"}, {"csm-1b", "qwen3-0.6b-base"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize_profile_compatibility(c.providers, c.models), c.expected) << c.name;
    }
    // Loading applies the same rule as the direct calls above: the record names only "xtts", but
    // its empty model list brings in the default providers as well.
    const auto loaded = load_voice_profile(write_profile(
        profiles() / "p1", record({{"compatible_model_ids", nlohmann::json::array()}})));
    EXPECT_EQ(loaded->compatible_provider_ids, defaults.provider_ids);
}

TEST_F(VoiceProfiles, DefaultsAreTheCloningModelsOfTheBuiltInTables) {
    const auto defaults = default_profile_compatibility();
    // The names are spelled out and not derived from the tables, so a change to the built-in
    // cloning models shows up here and has to be made in this list too. Both lists are in
    // ascending order, and a new name has to go in its sorted place.
    EXPECT_EQ(
        defaults.provider_ids,
        (Strings{"chatterbox",      "mlx_breeze_tts", "mlx_csm",         "mlx_fish_audio",
                 "mlx_higgs_audio", "mlx_indextts",   "mlx_irodori_tts", "mlx_longcat_audiodit",
                 "mlx_ming_omni",   "mlx_miso_tts",   "mlx_moss_tts",    "mlx_omnivoice",
                 "mlx_oute",        "mlx_pocket_tts", "mlx_qwen3tts",    "mlx_voxcpm",
                 "mlx_zonos2",      "openvoice",      "qwen3_native",    "xtts"}));
    // Longer than the provider list, since a model's variants are separate entries: "csm-1b" and
    // "csm-1b-8bit" are both named here.
    EXPECT_EQ(defaults.model_ids, (Strings{"breeze-tts-2-4bit",
                                           "breeze-tts-2-bf16",
                                           "chatterbox-multilingual",
                                           "chatterbox-turbo",
                                           "csm-1b",
                                           "csm-1b-8bit",
                                           "fish-audio-s2-pro",
                                           "fish-audio-s2-pro-8bit",
                                           "higgs-audio-v2-3b-q6",
                                           "higgs-audio-v2-3b-q8",
                                           "indextts-1-5",
                                           "irodori-tts-500m-v2-4bit",
                                           "longcat-audiodit-1b-4bit",
                                           "longcat-audiodit-1b-bf16",
                                           "longcat-audiodit-3-5b-4bit",
                                           "ming-omni-0.5b",
                                           "miso-tts-8bit",
                                           "miso-tts-bf16",
                                           "moss-tts-nano-100m",
                                           "omnivoice",
                                           "openvoice",
                                           "outetts-1b-4bit",
                                           "pocket-tts",
                                           "pocket-tts-4bit",
                                           "pocket-tts-8bit",
                                           "qwen3-0.6b-base",
                                           "qwen3-tts-0.6b-4bit",
                                           "qwen3-tts-1.7b",
                                           "qwen3-tts-1.7b-base-8bit",
                                           "voxcpm2-4bit",
                                           "voxcpm2-8bit",
                                           "voxcpm2-bf16",
                                           "xtts-v2",
                                           "zonos2"}));
}

TEST_F(VoiceProfiles, ReferenceAudioStaysInsideTheProfileFolder) {
    const auto folder =
        write_profile(profiles() / "p1", record({{"reference_audio_file_name", "voice.wav"}}));
    // The recording has to exist for the profile to count as having one; the name in the record
    // alone is not enough, as "p3" shows.
    std::ofstream(folder / "voice.wav") << "RIFF";
    // A complete profile outside the store, and a recording beside the store.
    const auto outside = write_profile(profiles().parent_path() / "outside",
                                       record({{"reference_audio_file_name", "voice.wav"}}));
    // With its recording in place this profile lacks nothing but a place in the store, so refusing
    // "../outside" can only be due to the id.
    std::ofstream(outside / "voice.wav") << "RIFF";
    // From the folder of "p2", "../../secret.wav" leads exactly here: up once to the store and
    // once more to its parent. The file exists, so the refusal below is about where it lies.
    std::ofstream(profiles().parent_path() / "secret.wav") << "RIFF";
    write_profile(profiles() / "p2",
                  record({{"label", "Bo"}, {"reference_audio_file_name", "../../secret.wav"}}));
    write_profile(profiles() / "p3",
                  record({{"label", "Cy"}, {"reference_audio_file_name", "gone.wav"}}));

    // The folder name decides which profile is found: the records of "p2" and "p3" also carry the
    // id "p1", yet those ids reach the labels "Bo" and "Cy" below.
    const auto found = voice_profile_reference_audio("p1");
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->second, folder / "voice.wav");
    // There are two kinds of refusal. An id that is not a plain folder name finds no profile at
    // all, even "p1/", which as a path would lead to the same folder as "p1". A profile that is
    // found but has no usable recording in its folder is named by its label.
    const struct {
        std::string_view id;
        std::string_view error;
    } refused[] = {
        {"../outside", "Voice profile not found."},
        {"..", "Voice profile not found."},
        {"", "Voice profile not found."},
        {"p1/", "Voice profile not found."},
        {"p2", "Voice profile 'Bo' does not have reference audio yet."},
        {"p3", "Voice profile 'Cy' does not have reference audio yet."},
    };
    for (const auto& c : refused) {
        const auto result = voice_profile_reference_audio(c.id);
        // Ends the test if a recording is handed out, since the error may only be read from a
        // failed result.
        ASSERT_FALSE(result) << c.id;
        EXPECT_EQ(result.error(), c.error) << c.id;
    }
}

TEST_F(VoiceProfiles, MlxReferenceOnlyForACompatibleSelectedProfile) {
    const auto folder =
        write_profile(profiles() / "p1", record({{"reference_audio_file_name", "voice.wav"},
                                                 {"transcript", "hello"},
                                                 {"compatible_provider_ids", {"mlx_csm"}},
                                                 {"compatible_model_ids", {"csm-1b"}}}));
    std::ofstream(folder / "voice.wav") << "RIFF";
    // Owns the settings that s refers to, so it has to live as long as s is used. The later writes
    // through s change what the next call sees.
    settings::SettingsCopy s_copy;
    settings::AppSettings& s = *s_copy;
    settings::field::selected_tts_profile_id(s) = "p1";
    // The result has two layers: an error if the selected profile cannot be loaded, and an empty
    // value if there is simply nothing to clone from. The calls to value() below therefore also
    // check that there was no error.
    const auto reference = mlx_voice_clone_reference(s, "mlx_csm", "csm-1b", true).value();
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->audio_path, folder / "voice.wav");
    EXPECT_EQ(reference->transcript, "hello");
    // The provider matches and the model does not: "csm-1b-8bit" is not in the profile's list, and
    // a variant of a listed model does not count as that model.
    EXPECT_EQ(mlx_voice_clone_reference(s, "mlx_csm", "csm-1b-8bit", true).value(), std::nullopt);
    // With the last argument false there is no reference, even for the pair that gave one above.
    EXPECT_EQ(mlx_voice_clone_reference(s, "mlx_csm", "csm-1b", false).value(), std::nullopt);
    // An id of blanks counts as no selection and is not looked up.
    settings::field::selected_tts_profile_id(s) = "  ";
    EXPECT_EQ(mlx_voice_clone_reference(s, "mlx_csm", "csm-1b", true).value(), std::nullopt);
    // A selected profile that is gone is an error and not an empty value, so the caller can tell
    // it from having none selected.
    settings::field::selected_tts_profile_id(s) = "missing";
    EXPECT_TRUE(mlx_voice_clone_reference(s, "mlx_csm", "csm-1b", true)
                    .error()
                    .starts_with("Failed to read TTS profile metadata: "));
}

}  // namespace
}  // namespace wim_dax::tts
