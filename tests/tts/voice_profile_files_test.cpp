// Writing voice profiles: the resampled and normalised reference recording, `profile.json`
// and finding one profile by its id.
#include "tts/voice_profile_files.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

#include "support/temp_home.h"
#include "tts/voice_profile_list.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they lie on disk, so the header offsets read below are true file
// offsets. A file that cannot be opened gives an empty string, which the size check then catches.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Copies the bytes out, because an offset into a string need not be aligned for T. The value is
// taken in the machine's own byte order, so comparing it with little-endian WAV fields needs a
// little-endian machine. There is no range check: at + sizeof(T) must lie within bytes.
template <typename T>
T field(const std::string& bytes, std::size_t at) {
    T value{};
    std::memcpy(&value, bytes.data() + at, sizeof(T));
    return value;
}

TEST(VoiceProfileFiles, ResampleLinearLengthsAndValues) {
    const struct {
        std::string name;
        std::vector<float> in;
        std::uint32_t from;
        std::uint32_t to;
        std::vector<float> out;
    } cases[] = {
        {"3 samples 16 to 24 kHz give round(4.5) = 5",
         {0.0f, 0.3f, 0.6f},
         16'000,
         24'000,
         {0.0f, 0.2f, 0.4f, 0.6f, 0.6f}},
        {"1 sample 48 to 24 kHz gives 1", {0.25f}, 48'000, 24'000, {0.25f}},
        {"empty stays empty", {}, 16'000, 24'000, {}},
        {"equal rates copy without clamping", {1.5f, -2.0f}, 24'000, 24'000, {1.5f, -2.0f}},
        {"other rates clamp", {1.5f, -2.0f}, 12'000, 24'000, {1.0f, -0.25f, -1.0f, -1.0f}},
    };
    // Output sample i is read at input position i * from / to. From 16 to 24 kHz the step is 2/3,
    // so the positions are 0, 0.67, 1.33, 2 and 2.67; the last lies past the end and holds the
    // final 0.6. Clamping comes after interpolation: between 1.5 and -2.0 the midpoint is -0.25,
    // while inputs clamped first would give 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = resample_linear(c.in, c.from, c.to);
        // Ends the test on a length mismatch, since the loop below indexes both vectors by the
        // size of one.
        ASSERT_EQ(out.size(), c.out.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_NEAR(out[i], c.out[i], 1e-6f) << i;
        }
    }
}

TEST(VoiceProfileFiles, TheReferenceRecordingIs24kHzMonoPcm16) {
    test::TempHome home;
    const auto path = home.root() / "reference.wav";
    ASSERT_TRUE(write_normalized_reference_wav(path, std::vector<float>{1.5f, -1.5f, 0.5f, 0.0f}));
    const auto bytes = read_bytes(path);
    // A 44-byte header and four samples of two bytes each. The fixed offsets below are only valid
    // once this size holds.
    ASSERT_EQ(bytes.size(), 44u + 8u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(field<std::uint16_t>(bytes, 20), 1);  // integer PCM
    EXPECT_EQ(field<std::uint16_t>(bytes, 22), 1);
    EXPECT_EQ(field<std::uint32_t>(bytes, 24), 24'000u);
    EXPECT_EQ(field<std::uint16_t>(bytes, 34), 16);
    // Samples are clamped to the range -1 to 1 and then scaled by 32767 on both sides, so -1.5
    // gives -32767 and not -32768. 0.5 scales to 16383.5 and rounds to 16384.
    EXPECT_EQ(field<std::int16_t>(bytes, 44), 32767);
    EXPECT_EQ(field<std::int16_t>(bytes, 46), -32767);
    EXPECT_EQ(field<std::int16_t>(bytes, 48), 16384);
    EXPECT_EQ(field<std::int16_t>(bytes, 50), 0);
    // The parent folder does not exist and is not created by the writer, so opening the file
    // fails.
    EXPECT_TRUE(write_normalized_reference_wav(home.root() / "missing" / "r.wav", {})
                    .error()
                    .starts_with("Failed to create normalized reference WAV: "));
}

TEST(VoiceProfileFiles, ProfileJsonKeepsItsKeyOrderAndReadsBack) {
    test::TempHome home;
    // JSON has no infinity, so the infinite duration must come out as null. 45.5 is exact in a
    // float and prints without stray digits.
    StoredTtsVoiceProfile profile{
        .id = "p1",
        .label = "Ann \"A\"",
        .compatible_provider_ids = {"kokoro", "xtts"},
        .compatible_model_ids = {"xtts-v2"},
        .collected_audio_duration_secs = std::numeric_limits<float>::infinity(),
        .satisfactory_threshold_secs = 45.5f};
    // Comparing the whole text fixes the key order, the two-space indent, null for each unset
    // optional and the lack of a final newline.
    EXPECT_EQ(profile_json_text(profile), R"({
  "id": "p1",
  "label": "Ann \"A\"",
  "description": null,
  "transcript": null,
  "compatible_provider_ids": [
    "kokoro",
    "xtts"
  ],
  "compatible_model_ids": [
    "xtts-v2"
  ],
  "reference_audio_file_name": null,
  "sample_rate_hz": null,
  "continuous_improvement_enabled": false,
  "collected_audio_duration_secs": null,
  "satisfactory_threshold_secs": 45.5,
  "fully_optimized": false
})");
    const auto dir = *tts_profiles_dir() / "p1";
    fs::create_directories(dir);
    // Infinity was written as null and could not be read back as the same number; 12.25 is finite
    // and exact, so the loaded profile can equal the saved one.
    profile.collected_audio_duration_secs = 12.25f;
    profile.reference_audio_file_name = "reference.wav";
    profile.sample_rate_hz = 24'000;
    profile.description = "warm";
    ASSERT_TRUE(save_voice_profile(dir, profile));
    EXPECT_EQ(load_voice_profile(dir), profile);
    // Saving does not create the profile's folder; the caller has to, as above.
    EXPECT_TRUE(save_voice_profile(home.root() / "none", profile)
                    .error()
                    .starts_with("Failed to write TTS profile metadata: "));
}

TEST(VoiceProfileFiles, FindingAProfileByItsId) {
    test::TempHome home;
    const auto dir = *tts_profiles_dir() / "ready";
    fs::create_directories(dir);
    ASSERT_TRUE(save_voice_profile(dir, {.id = "ready",
                                         .label = "Ready",
                                         .compatible_provider_ids = {"xtts"},
                                         .compatible_model_ids = {"xtts-v2"},
                                         .fully_optimized = true}));
    // Makes "a/b" a real folder, so that refusing this id below cannot be put down to a missing
    // one. It also leaves "a" without a profile.json.
    fs::create_directories(*tts_profiles_dir() / "a" / "b");
    EXPECT_EQ(find_voice_profile("ready")->label, "Ready");
    EXPECT_TRUE(voice_profile_is_ready("ready"));
    // An id has to be one plain folder name. Nested, relative and empty ids get the same answer as
    // an absent one, and asking whether they are ready is false, not a failure.
    for (const auto* id : {"a/b", "..", ".", "", "absent"}) {
        EXPECT_EQ(find_voice_profile(id).error(), "Voice profile not found.") << id;
        EXPECT_FALSE(voice_profile_is_ready(id)) << id;
    }
    // "a" is a plain name and its folder exists, so the lookup gets as far as reading the metadata
    // and fails there with a different error.
    EXPECT_TRUE(
        find_voice_profile("a").error().starts_with("Failed to read TTS profile metadata: "));
}

}  // namespace
}  // namespace wim_dax::tts
