/*
 * Checks how JSON bodies turn into typed story command requests. Sound bodies pass through
 * read_story_command_request, which answers with the record or an error text, and the test then
 * looks at optional fields, defaults and enum values. Refused bodies go through error_of into one
 * table, where the exact wording of each message is compared.
 */
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "story_studio/story_command_requests.h"

namespace wim_dax::story_studio {
namespace {

using nlohmann::json;

// Gives "read" for a body that was accepted, so a refusal case that wrongly succeeds shows up as a
// text mismatch; calling error() on a held value would be undefined behaviour.
template <typename T>
std::string error_of(const std::expected<T, std::string>& read) {
    return read ? "read" : read.error();
}

TEST(StoryUiTypes, TheRequestRecordsReadAsThePagesSendThem) {
    // The body has no project_id key and a null seed; both must come out as nullopt.
    const auto sound = read_story_command_request<GenerateStorySoundRequest>(json::parse(
        R"({"render_id":"g1","title":"Rain","prompt":"soft rain","model_id":"audioldm2",)"
        R"("mode":"ambience","duration_seconds":8,"seed":null})"));
    ASSERT_TRUE(sound) << sound.error();
    EXPECT_EQ(sound->project_id, std::nullopt);
    EXPECT_EQ(sound->seed, std::nullopt);
    EXPECT_EQ(sound->mode, StorySoundMode::Ambience);

    const auto seeded = read_story_command_request<GenerateStorySoundRequest>(json::parse(
        R"({"render_id":"g1","project_id":null,"title":"Rain","prompt":"p","model_id":"m",)"
        R"("mode":"sfx","duration_seconds":8,"seed":42})"));
    ASSERT_TRUE(seeded) << seeded.error();
    EXPECT_EQ(seeded->seed, 42u);

    // With audio_effect left out, the record must hold Clean.
    const auto processed = read_story_command_request<ProcessStoryAudioRequest>(
        json::parse(R"({"id":"a","playback_rate":1.25,"sample_rate_hz":48000})"));
    ASSERT_TRUE(processed) << processed.error();
    EXPECT_EQ(processed->audio_effect, StoryAudioEffectPreset::Clean);
    EXPECT_FLOAT_EQ(processed->playback_rate, 1.25f);

    // Each error is computed while the table is built, so the loop below merely compares strings.
    const struct {
        const char* name;
        std::string error;
        std::string expected;
    } refusals[] = {
        {"a sound without its mode",
         error_of(read_story_command_request<GenerateStorySoundRequest>(
             json::parse(R"({"render_id":"g","title":"t","prompt":"p","model_id":"m",)"
                         R"("duration_seconds":1})"))),
         "missing field `mode`"},
        {"an unknown effect",
         error_of(read_story_command_request<ProcessStoryAudioRequest>(json::parse(
             R"({"id":"a","playback_rate":1,"sample_rate_hz":1,"audio_effect":"Radio"})"))),
         "unknown variant `Radio`, expected one of `clean`, `voice_polish`, `radio`, `warm_room`"},
        {"a speech request without its preset",
         error_of(read_story_command_request<CreateSpeechAudioRequest>(
             json::parse(R"({"render_id":"r","title":"t","text":"x"})"))),
         "missing field `preset`"},
        {"an unknown sound mode",
         error_of(read_story_command_request<PrepareStableAudio3Request>(
             json::parse(R"({"mode":"noise"})"))),
         "unknown variant `noise`, expected one of `sfx`, `ambience`, `music`, `song`, "
         "`composition`"},
    };
    for (const auto& c : refusals) {
        EXPECT_EQ(c.error, c.expected) << c.name;
    }
    // An empty tuning object and a preset without id, label or voice are enough for a speech
    // request.
    const auto speech = read_story_command_request<CreateSpeechAudioRequest>(json::parse(
        R"({"render_id":"r","title":"t","text":"Hello","preset":{"provider_id":"system",)"
        R"("model_id":"espeak-ng","tuning":{}}})"));
    ASSERT_TRUE(speech) << speech.error();
    EXPECT_EQ(speech->preset.model_id, "espeak-ng");
}

}  // namespace
}  // namespace wim_dax::story_studio
