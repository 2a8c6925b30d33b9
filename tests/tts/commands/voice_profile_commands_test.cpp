// The voice profile commands in a temporary home with a real settings store, called through the
// command router as the profile page calls them, with recordings made by espeak-ng and sox.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "audio_toolkit/wav_reader.h"
#include "commands/setting_commands_fixture.h"
#include "settings/field/selected_tts_profile_id.h"
#include "settings/field/selected_tts_provider_id.h"
#include "settings/field/selected_tts_voice_id.h"
#include "settings/field/tts_active_preset_id.h"
#include "settings/field/tts_voice_presets.h"
#include "settings/settings_copy.h"
#include "speech_core_fake.h"
#include "support/file_bytes.h"
#include "support/file_mode.h"
#include "support/log_capture.h"
#include "support/speech_fixture.h"
#include "tts/commands/tts_commands.h"
#include "tts/voice_profile_files.h"

namespace wim_dax::tts::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class VoiceProfileCommands : public ::wim_dax::commands::test::SettingCommandsTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(register_tts_commands(dispatcher_, core_, settings_, events_,
                                          std::make_shared<threads::TaskGroup>())
                        .has_value());
    }

    fs::path profiles_dir() const { return *tts_profiles_dir(); }

    std::string create(const std::string& label, json more = json::object()) {
        more["label"] = label;
        const auto created = ok("create_tts_voice_profile", more);
        return created.value("id", std::string());
    }

    json profile(const std::string& id) {
        return ok("get_voice_profile_progress", {{"profileId", id}});
    }

    // A copy of an espeak-ng recording under `name`, so the name alone decides the extension.
    fs::path recording(const std::string& name, test::SpeechOptions options = {}) {
        const auto source = test::speech_file("The quick brown fox jumps over the dog.", options);
        const auto copy = home_.root() / name;
        fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
        return copy;
    }

    FakeSpeechCore core_{settings_};
};

TEST_F(VoiceProfileCommands, ANewProfileIsDescribedAndListedByLabel) {
    const std::string refused_error = "Voice profile name cannot be empty.";
    ASSERT_EQ(call("create_tts_voice_profile", {{"label", "   "}}).error(), refused_error);
    EXPECT_FALSE(fs::exists(profiles_dir()) && !fs::is_empty(profiles_dir()));

    const auto created = ok("create_tts_voice_profile",
                            {{"label", "  carl "}, {"description", "   "}, {"transcript", " hi "}});
    std::vector<std::string> keys;
    for (const auto& [key, value] : created.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "id", "label", "description", "transcript", "compatible_provider_ids",
                        "compatible_model_ids", "has_reference_audio", "reference_audio_path",
                        "sample_rate_hz", "ready", "continuous_improvement_enabled",
                        "collected_audio_duration_secs", "satisfactory_threshold_secs",
                        "fully_optimized"}));
    const std::string id = created["id"];
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id[14], '4');
    EXPECT_TRUE(fs::exists(profiles_dir() / id / "profile.json"));
    EXPECT_EQ(created["label"], "carl");
    EXPECT_TRUE(created["description"].is_null());
    EXPECT_EQ(created["transcript"], "hi");
    EXPECT_EQ(created["has_reference_audio"], false);
    EXPECT_EQ(created["ready"], false);
    EXPECT_TRUE(created["reference_audio_path"].is_null());
    EXPECT_TRUE(created["sample_rate_hz"].is_null());
    EXPECT_EQ(created["collected_audio_duration_secs"], 0.0);
    EXPECT_EQ(created["satisfactory_threshold_secs"], 60.0);
    EXPECT_FALSE(created["compatible_model_ids"].empty());

    create("Bert");
    create("anna");
    std::vector<std::string> labels;
    for (const auto& p : ok("list_tts_voice_profiles")) {
        labels.push_back(p["label"]);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"anna", "Bert", "carl"}));
    // A folder without its record fails the whole listing.
    fs::create_directories(profiles_dir() / "broken");
    const auto listed = call("list_tts_voice_profiles");
    ASSERT_FALSE(listed.has_value());
    EXPECT_TRUE(listed.error().starts_with("Failed to read TTS profile metadata: "))
        << listed.error();
}

TEST_F(VoiceProfileCommands, AnImportIsNormalisedToMono24kHzAndChecksItsSourceFirst) {
    const std::string id = create("Anna");
    const std::string wav_error =
        "Qwen voice cloning currently requires a WAV reference file. Wim Dax will normalize WAV "
        "audio to mono 24kHz automatically.";
    const auto missing = (home_.root() / "gone.mp3").string();
    const struct {
        std::string source;
        std::string error;
    } refusals[] = {
        {missing, "Reference audio file not found: " + missing},
        {recording("voice.mp3").string(), wav_error},
        {recording("voice").string(), wav_error},
        {recording(".wav").string(), wav_error},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.source);
        const auto result =
            call("import_tts_voice_profile_sample", {{"profileId", id}, {"sourcePath", c.source}});
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.error);
    }
    const auto empty = home_.root() / "empty.wav";
    ASSERT_TRUE(write_normalized_reference_wav(empty, {}).has_value());
    EXPECT_EQ(
        call("import_tts_voice_profile_sample", {{"profileId", id}, {"sourcePath", empty}}).error(),
        "Reference audio file did not contain any usable samples.");
    EXPECT_EQ(profile(id)["has_reference_audio"], false);

    const auto source = recording("Voice.WAV", {.sample_rate = 48000, .channels = 2});
    auto reader = audio_toolkit::WavReader::open_file(source);
    ASSERT_TRUE(reader.has_value());
    const auto source_frames = reader->total_samples() / 2;
    const auto imported =
        ok("import_tts_voice_profile_sample",
           {{"profileId", id}, {"sourcePath", source}, {"transcript", "  a b  "}});
    EXPECT_EQ(imported["transcript"], "a b");
    EXPECT_EQ(imported["has_reference_audio"], true);
    EXPECT_EQ(imported["ready"], true);
    EXPECT_EQ(imported["sample_rate_hz"], 24000);
    const fs::path reference = profiles_dir() / id / "reference.wav";
    EXPECT_EQ(imported["reference_audio_path"], reference.string());
    auto normalised = audio_toolkit::WavReader::open_file(reference);
    ASSERT_TRUE(normalised.has_value());
    EXPECT_EQ(normalised->spec().sample_rate, 24000u);
    EXPECT_EQ(normalised->spec().channels, 1);
    EXPECT_EQ(normalised->spec().bits_per_sample, 16);
    EXPECT_NEAR(normalised->total_samples(), std::round(source_frames / 2.0), 1.0);
    EXPECT_TRUE(core_.transcribed().empty()) << "a given transcript is never transcribed";

    // No transcript keeps the earlier one.
    const auto again =
        ok("import_tts_voice_profile_sample", {{"profileId", id}, {"sourcePath", source}});
    EXPECT_EQ(again["transcript"], "a b");
    EXPECT_TRUE(core_.transcribed().empty());
}

// A voice recording is the person's own: with the usual umask, and over a folder an older
// version made open, the recording and its folders are for this user alone.
TEST_F(VoiceProfileCommands, RecordingsAre0600InFoldersOf0700) {
    const test::OpenUmask umask;
    fs::create_directories(profiles_dir());
    fs::permissions(profiles_dir(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    const auto id = create("Mine");
    ok("import_tts_voice_profile_sample",
       {{"profileId", id}, {"sourcePath", recording("mine.wav")}, {"transcript", "mine"}});
    EXPECT_EQ(test::file_mode(profiles_dir() / id / "reference.wav"), 0600u);
    EXPECT_EQ(test::file_mode(profiles_dir() / id), 0700u);
    EXPECT_EQ(test::file_mode(profiles_dir()), 0700u);
}

TEST_F(VoiceProfileCommands, AProfileWithoutTranscriptIsTranscribedAsABestEffort) {
    const auto source = recording("voice.wav", {.sample_rate = 48000, .channels = 2});
    auto reader = audio_toolkit::WavReader::open_file(source);
    ASSERT_TRUE(reader.has_value());
    const double seconds = reader->total_samples() / 2 / 48000.0;

    const std::string heard = create("Heard");
    core_.set_transcript("  the quick brown fox  ");
    const auto transcribed =
        ok("import_tts_voice_profile_sample", {{"profileId", heard}, {"sourcePath", source}});
    EXPECT_EQ(transcribed["transcript"], "the quick brown fox");
    EXPECT_EQ(profile(heard)["transcript"], "the quick brown fox");
    ASSERT_EQ(core_.transcribed().size(), 1u);
    EXPECT_NEAR(core_.transcribed()[0].size(), seconds * 16000, 4.0);

    const std::string failed = create("Failed");
    core_.set_transcript(std::unexpected(std::string("no model")));
    test::LogCapture logs;
    const auto answered =
        ok("import_tts_voice_profile_sample", {{"profileId", failed}, {"sourcePath", source}});
    EXPECT_TRUE(answered["transcript"].is_null());
    EXPECT_EQ(answered["has_reference_audio"], true);
    EXPECT_EQ(logs.count(log::Level::Warn,
                         "Could not auto-transcribe reference audio for profile '" + failed +
                             "': Failed to auto-transcribe voice reference audio: no model"),
              1u);
}

TEST_F(VoiceProfileCommands, OnlyOneProfileCollectsAndClearingKeepsTheTranscript) {
    const std::string a = create("A");
    const std::string b = create("B");
    const auto source = recording("voice.wav");
    ok("import_tts_voice_profile_sample",
       {{"profileId", b}, {"sourcePath", source}, {"transcript", "kept"}});

    EXPECT_EQ(ok("set_active_improvement_profile",
                 {{"profileId", a}, {"enabled", true}})["continuous_improvement_enabled"],
              true);
    EXPECT_EQ(ok("set_active_improvement_profile",
                 {{"profileId", b}, {"enabled", true}})["continuous_improvement_enabled"],
              true);
    EXPECT_EQ(profile(a)["continuous_improvement_enabled"], false);
    ok("set_active_improvement_profile", {{"profileId", a}, {"enabled", true}});
    ok("set_active_improvement_profile", {{"profileId", b}, {"enabled", false}});
    EXPECT_EQ(profile(a)["continuous_improvement_enabled"], true) << "disabling touches no other";

    const auto cleared = ok("clear_profile_collected_data", {{"profileId", b}});
    EXPECT_FALSE(fs::exists(profiles_dir() / b / "reference.wav"));
    EXPECT_EQ(cleared["has_reference_audio"], false);
    EXPECT_TRUE(cleared["sample_rate_hz"].is_null());
    EXPECT_EQ(cleared["collected_audio_duration_secs"], 0.0);
    EXPECT_EQ(cleared["fully_optimized"], false);
    EXPECT_EQ(cleared["transcript"], "kept");
}

TEST_F(VoiceProfileCommands, DeletingRemovesItsPresetsAndUnsafeIdsNameNoProfile) {
    const std::string used = create("Used");
    change([&](settings::AppSettings& s) {
        settings::field::tts_voice_presets(s) = {
            {.id = "p-used",
             .label = "U",
             .provider_id = "qwen3_native",
             .model_id = "qwen3-0.6b-base",
             .voice_profile_id = used},
            {.id = "p-other",
             .label = "O",
             .provider_id = "kokoro",
             .model_id = "kokoro-82m",
             .voice_id = "af_bella"},
        };
        settings::field::tts_active_preset_id(s) = "p-used";
        settings::field::selected_tts_profile_id(s) = used;
    });
    EXPECT_TRUE(ok("delete_tts_voice_profile", {{"profileId", used}}).is_null());
    EXPECT_FALSE(fs::exists(profiles_dir() / used));
    const auto s = settings::read_copy(settings_);
    ASSERT_EQ(settings::field::tts_voice_presets(*s).size(), 1u);
    EXPECT_EQ(settings::field::tts_active_preset_id(*s), "p-other");
    EXPECT_EQ(settings::field::selected_tts_provider_id(*s), "kokoro");
    EXPECT_EQ(settings::field::selected_tts_voice_id(*s), "af_bella");
    EXPECT_EQ(setting_events().size(), 1u);

    // An id without folder that nothing names writes no settings.
    const std::string before = file_text();
    events_.clear();
    EXPECT_TRUE(ok("delete_tts_voice_profile", {{"profileId", "no-such-profile"}}).is_null());
    EXPECT_EQ(file_text(), before);
    EXPECT_TRUE(setting_events().empty());

    // Ids that are not one plain name reach no folder outside the profile directory.
    const fs::path sibling = profiles_dir().parent_path() / "sibling";
    fs::create_directories(sibling / "profiles");
    test::write_file(sibling / "profile.json", "{}");
    fs::create_directories(profiles_dir() / "a");
    for (const std::string id : {"..", "../sibling", "a/b", "a\\b", ".", ""}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(ok("delete_tts_voice_profile", {{"profileId", id}}).is_null());
        for (const char* command : {"get_voice_profile_progress", "clear_profile_collected_data"}) {
            EXPECT_EQ(call(command, {{"profileId", id}}).error(), "Voice profile not found.");
        }
        EXPECT_EQ(
            call("set_active_improvement_profile", {{"profileId", id}, {"enabled", true}}).error(),
            "Voice profile not found.");
        EXPECT_EQ(call("import_tts_voice_profile_sample",
                       {{"profileId", id}, {"sourcePath", recording("voice.wav")}})
                      .error(),
                  "Voice profile not found.");
    }
    EXPECT_TRUE(fs::exists(sibling / "profile.json"));
    EXPECT_TRUE(fs::exists(sibling / "profiles"));
    EXPECT_TRUE(fs::exists(profiles_dir() / "a"));
}

}  // namespace
}  // namespace wim_dax::tts::commands
