/*
 * Checks how StoryRenderRequest::deserialize reads a request, both from JSON text and from an
 * already parsed nlohmann value. A table of cases is run through the two forms, which must yield
 * equal records or the same fault; the text form adds the line and column. Faults that exist in
 * text alone, such as a repeated key or trailing characters, have tests of their own. Most bodies
 * come from one builder, so a case shows just what it changes.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "story_studio/story_render_request.h"

namespace wim_dax::story_studio {
namespace {

// The five required keys; `extra` is spliced in before them.
std::string body(const std::string& extra = "", const std::string& pause = "350") {
    // `extra` must end with its own comma, as in "project_id":null, or the result is not valid
    // JSON. `pause` is inserted as raw text, which lets a case write 350.0 or -1 where a typed
    // number could not keep the spelling.
    return R"({)" + extra +
           R"("render_id":"r1","title":"T","cast":[{"character_name":"Ann","preset_id":"p1"}],)"
           R"("script_text":"Ann: Hi","pause_ms_between_lines":)" +
           pause + "}";
}

// The record that body() stands for when called without arguments. The two must change together,
// as the cases start from this pair.
StoryRenderRequest expected_base() {
    return StoryRenderRequest{.render_id = "r1",
                              .title = "T",
                              .cast = {{"Ann", "p1"}},
                              .script_text = "Ann: Hi",
                              .pause_ms_between_lines = 350};
}

// One input with its expected outcome. A set `record` means success and `error` is then not looked
// at; an empty `record` means both forms must fail.
struct ReadCase {
    const char* name;
    std::string text;
    // Success: the expected record. Failure: the text reader's message before its place.
    std::optional<StoryRenderRequest> record;
    std::string error;
    // Where a parsed value is refused in other words than the text.
    std::optional<std::string> value_error = std::nullopt;
};

// The cases fix some easily lost differences. A null project reads as none, but null instructions
// or a null effect are refused. The pause accepts 4294967295, the largest u32, and refuses
// 4294967296. An array body gives the fields by position: six values suffice and the last two
// fields keep their defaults, while five are too few.
std::vector<ReadCase> read_cases() {
    // Copies the base record and applies one change, so a case states its difference and the other
    // fields are still compared.
    auto with = [](auto change) {
        auto record = expected_base();
        change(record);
        return record;
    };
    return {
        {"NoProjectIsNone", body(), expected_base(), ""},
        {"NullProjectIsNone", body(R"("project_id":null,)"), expected_base(), ""},
        {"ProjectIsRead", body(R"("project_id":"p",)"), with([](auto& r) { r.project_id = "p"; }),
         ""},
        {"NullInstructionsAreRefused", body(R"("line_instructions":null,)"), std::nullopt,
         "invalid type: null, expected a sequence"},
        {"InstructionsAreRead",
         body(R"("line_instructions":[{"line_number":2,"style_instructions":" soft "}],)"),
         with([](auto& r) {
             // The blanks around "soft" stay. The reader does not trim; that happens later, in
             // validation.
             r.line_instructions = {{2, " soft "}};
         }),
         ""},
        {"EffectNamesAreExact", body(R"("audio_effect":"Radio",)"), std::nullopt,
         "unknown variant `Radio`, expected one of `clean`, `voice_polish`, `radio`, `warm_room`"},
        {"EffectAsOneKeyObject", body(R"("audio_effect":{"radio":null},)"),
         with([](auto& r) { r.audio_effect = StoryAudioEffectPreset::Radio; }), ""},
        {"EffectName", body(R"("audio_effect":"warm_room",)"),
         with([](auto& r) { r.audio_effect = StoryAudioEffectPreset::WarmRoom; }), ""},
        {"NullEffectIsRefused", body(R"("audio_effect":null,)"), std::nullopt, "expected value",
         "invalid type: null, expected string or map"},
        {"PauseWithFractionIsRefused", body("", "350.0"), std::nullopt,
         "invalid type: floating point `350.0`, expected u32"},
        {"NegativePauseIsRefused", body(R"("x":0,)", "-1"), std::nullopt,
         "invalid value: integer `-1`, expected u32"},
        {"PauseAboveU32IsRefused", body("", "4294967296"), std::nullopt,
         "invalid value: integer `4294967296`, expected u32"},
        {"LargestPauseIsRead",
         R"({"render_id":"r1","title":"T","cast":[{"character_name":"Ann","preset_id":"p1"}],)"
         R"("script_text":"Ann: Hi","pause_ms_between_lines":4294967295})",
         with([](auto& r) { r.pause_ms_between_lines = 4294967295u; }), ""},
        {"FirstMissingFieldIsNamed", R"({"render_id":"r1","cast":[],"pause_ms_between_lines":1})",
         std::nullopt, "missing field `title`"},
        {"CastMemberWithoutPreset",
         R"({"render_id":"r1","title":"T","cast":[{"character_name":"Ann"}],)"
         R"("script_text":"","pause_ms_between_lines":1})",
         std::nullopt, "missing field `preset_id`"},
        {"UnknownKeysAreSkippedInAllThree",
         R"({"voice":{"a":[1,{"b":null}]},"render_id":"r1","title":"T",)"
         R"("cast":[{"voice":1,"character_name":"Ann","preset_id":"p1"}],"script_text":"Ann: Hi",)"
         R"("line_instructions":[{"line_number":1,"voice":"x","style_instructions":"s"}],)"
         R"("pause_ms_between_lines":350})",
         with([](auto& r) {
             // The key "voice" is unknown in the request, in the cast member and in the
             // instruction. Skipping it must not disturb the known keys beside it, so the result
             // is the base record plus this one instruction.
             r.line_instructions = {{1, "s"}};
         }),
         ""},
        {"ArrayOfSixValues",
         R"(["r1","p",")"
         "T"
         R"(",[],"s",7])",
         StoryRenderRequest{.render_id = "r1",
                            .project_id = "p",
                            .title = "T",
                            .script_text = "s",
                            .pause_ms_between_lines = 7},
         ""},
        {"ArrayOfFiveValues", R"(["r1",null,"T",[],"s"])", std::nullopt,
         "invalid length 5, expected struct StoryRenderRequest with 8 elements"},
        {"StringBody", R"("x")", std::nullopt,
         "invalid type: string \"x\", expected struct StoryRenderRequest"},
        {"EmptyCastIsRead",
         R"({"render_id":"","title":"","cast":[],"script_text":"",)"
         R"("pause_ms_between_lines":0})",
         StoryRenderRequest{}, ""},
    };
}

TEST(StoryRequestReader, ReadsTheCasesFromTextAndFromAParsedValue) {
    for (const auto& c : read_cases()) {
        SCOPED_TRACE(c.name);
        const auto from_text = StoryRenderRequest::deserialize(c.text);
        // nlohmann does the parsing here, so every text in the table has to be well-formed JSON,
        // even in the failing cases. Malformed text belongs in TextFaultsCarryTheirPlace.
        const auto from_value = StoryRenderRequest::deserialize(nlohmann::json::parse(c.text));
        if (c.record) {
            ASSERT_TRUE(from_text) << from_text.error();
            EXPECT_EQ(*from_text, *c.record);
            ASSERT_TRUE(from_value) << from_value.error();
            EXPECT_EQ(*from_value, *c.record);
            continue;
        }
        ASSERT_FALSE(from_text);
        // The column is left open here; exact places are checked in the tests below.
        EXPECT_TRUE(from_text.error().starts_with(c.error + " at line 1 column "))
            << from_text.error();
        ASSERT_FALSE(from_value);
        // A parsed value has no position, so its message must match in full. It equals the text
        // message unless the case gives another: a null effect is "expected value" in text but an
        // invalid type as a value.
        EXPECT_EQ(from_value.error(), c.value_error.value_or(c.error));
    }
}

// Read from text alone, because a parsed nlohmann object keeps a key once and the repetition would
// be lost.
TEST(StoryRequestReader, RefusesARepeatedKeyEvenWithTheSameValue) {
    const auto read = StoryRenderRequest::deserialize(body(R"("title":"T",)"));
    ASSERT_FALSE(read);
    // Column 37 is the closing quote of the second "title": the first pair ends with its comma at
    // column 13, the render_id pair at column 30, and the repeated key takes 31 to 37.
    EXPECT_EQ(read.error(), "duplicate field `title` at line 1 column 37");
}

TEST(StoryRequestReader, TextFaultsCarryTheirPlace) {
    const struct {
        const char* name;
        std::string text;
        std::string error;
    } cases[] = {
        {"TrailingText", body() + "\n x", "trailing characters at line 2 column 2"},
        {"NestingBeyondTheLimitInASkippedValue",
         R"({"voice":)" + std::string(129, '[') + std::string(129, ']') + "}",
         "recursion limit exceeded at line 1 column 136"},
        {"NonStringKeyInTheEffect", body(R"("audio_effect":{1:null},)"),
         "key must be a string at line 1 column 18"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = StoryRenderRequest::deserialize(c.text);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), c.error);
    }
    // Within the limit a skipped value is fine.
    const auto deep = StoryRenderRequest::deserialize(std::string_view(
        body(R"("voice":)" + std::string(120, '[') + std::string(120, ']') + ",")));
    // 120 arrays inside the outer object make 121 levels, which stays under the limit even though
    // the value is thrown away.
    EXPECT_TRUE(deep) << deep.error();
}

}  // namespace
}  // namespace wim_dax::story_studio
