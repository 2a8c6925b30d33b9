/*
 * Checks the step that turns a StoryRenderRequest into a render plan or a single error text. Most
 * cases pass a cast and a script through outcome(), which calls validate_story_render with two
 * fixed presets; the remaining tests look into the plan itself, the expression check and the story
 * library. Validation reads that library from the folder set up by StoryRenderFixture, so a
 * fixture has to exist before a request is validated.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "story_render_fixture.h"
#include "story_studio/story_script_validation.h"
#include "support/file_bytes.h"

namespace wim_dax::story_studio {
namespace {

using test::preset;

// The presets a cast may refer to. A case that needs an unavailable voice has to use an id other
// than these two.
const std::vector<settings::TtsVoicePreset> kPresets = {preset("p-ann"), preset("p-bob")};

struct Case {
    const char* name;
    std::vector<StoryCastMember> cast;
    std::string script;
    std::string expected;  // the error, or "" for a valid plan
};

// Folds success and failure into one string, so a table can hold both. The project is always
// "tale", which decides whose sounds a script may use.
std::string outcome(const Case& c) {
    StoryRenderRequest request{
        .render_id = "r", .project_id = "tale", .cast = c.cast, .script_text = c.script};
    const auto plan = validate_story_render(request, kPresets);
    return plan ? "" : plan.error();
}

TEST(StoryValidation, EachFaultIsNamedWithItsLine) {
    const std::vector<StoryCastMember> ann = {{"Ann", "p-ann"}};
    const Case cases[] = {
        {"empty cast, empty script", {}, "", "Add at least one character before rendering."},
        {"padded names that fold together",
         {{" Ann ", "p-ann"}, {" ANN ", "p-bob"}},
         "Ann: Hi",
         "Duplicate character name 'ANN'."},
        {"only ASCII letters fold", {{"Émile", "p-ann"}, {"émile", "p-bob"}}, "Émile: Hi", ""},
        {"a padded preset id is found", {{"Ann", "  p-ann  "}}, "Ann: Hi", ""},
        {"a blank preset id names the character",
         {{"Ann", "  "}},
         "Ann: Hi",
         "Voice preset for 'Ann' is no longer available."},
        {"a speaker without dialogue", ann, "Ann:", "Line 1 needs dialogue or a sound tag."},
        {"dialogue without a speaker", ann, "\n: Hello",
         "Line 2 needs both a character and dialogue."},
        {"words without a colon", ann, "Hello",
         "Line 1 needs the format 'Character: dialogue' unless it contains only sound tags."},
        {"further colons belong to the dialogue", ann, "Ann: Meet me at 10:30", ""},
        {"a tag followed by words", ann, "[sound id=\"door\"] and then",
         "Line 1 needs the format 'Character: dialogue' unless it contains only sound tags."},
        {"a speaker not in the cast", ann, "ann: Hi\nBob: Hi",
         "'Bob' appears in the script but is not in the cast."},
        {"only blank lines", ann, "\n  \n\t\n", "Write at least one script line before rendering."},
        {"a colon in a tag title makes a speaker", ann, "[sound id=\"door\" title=\"Door: loud\"]",
         "'[sound id=\"door\" title=\"Door' appears in the script but is not in the cast."},
        {"a sound tag error is passed on", ann, "Ann: [sound mode=\"insert\"]",
         "Line 1 has a sound tag without an id."},
        {"a blank name wins over a later script fault",
         {{"Ann", "p-ann"}, {" ", "p-bob"}},
         "Hello",
         "Every cast member needs a character name."},
    };
    // Not named in the loop, yet needed: validation loads the story library even for scripts
    // without a sound.
    test::StoryRenderFixture fixture;
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(c), c.expected) << c.name;
    }
}

TEST(StoryValidation, ThePlanKeepsScriptNumbersFlagsAndInstructions) {
    test::StoryRenderFixture fixture;
    StoryRenderRequest request{
        .render_id = "r",
        .project_id = std::nullopt,
        .cast = {{"Ann", "p-ann"}},
        .script_text = "\r\n\nAnn: Hi\r\nann: (sigh) again",
        .line_instructions = {{0, "ignored"}, {3, "  "}, {4, "softly"}, {4, " warmly "}, {9, "x"}}};
    auto plan = validate_story_render(request, kPresets);
    ASSERT_TRUE(plan) << plan.error();
    ASSERT_EQ(plan->lines.size(), 2u);
    EXPECT_EQ(plan->lines[0].line_number, 3u);
    EXPECT_EQ(plan->lines[0].speaker, "Ann");
    EXPECT_EQ(plan->lines[1].line_number, 4u);
    // The speaker keeps the spelling of the script, while cast_presets is keyed by the folded
    // name. A lookup has to fold the speaker first.
    EXPECT_EQ(plan->lines[1].speaker, "ann");
    EXPECT_EQ(plan->project_key, "r") << "no project: the render id";
    EXPECT_EQ(plan->line_instructions,
              (std::map<std::uint32_t, std::string>{{4, "warmly"}, {9, "x"}}));
    EXPECT_TRUE(plan->inline_prompt_used) << "an instruction for a missing line counts";
    EXPECT_TRUE(plan->expression_tags_used);
    EXPECT_EQ(plan->cast_presets.at("ann").id, "p-ann");

    // Neither entry survives, one for its line number 0 and the other for its blank text, so the
    // flag must go back to false in the new plan.
    request.line_instructions = {{0, "dropped"}, {2, " "}};
    request.script_text = "Ann: Hi";
    plan = validate_story_render(request, kPresets);
    ASSERT_TRUE(plan);
    EXPECT_FALSE(plan->inline_prompt_used);
    EXPECT_FALSE(plan->expression_tags_used);
}

// An empty group does not end the search: "[] then (x)" is still an expression. The ideographic
// space counts as blank, and a group without its closing bracket does not count. In "[[ ]" the
// group opens at the first bracket, so the second one is its content.
TEST(StoryValidation, ExpressionsNeedSomethingInsideTheirBrackets) {
    const struct {
        const char* text;
        bool expression;
    } cases[] = {
        {"(sigh) fine", true},         {"that [laughs] was it", true},
        {"( ) and [ \t]", false},      {"[] then (x)", true},
        {"no groups", false},          {"an open ( only", false},
        {"( \u3000 ) nothing", false}, {"[[ ]", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(holds_story_expression(c.text), c.expression) << c.text;
    }
}

TEST(StoryValidation, SoundsMustBelongToTheProjectAndStillExist) {
    test::StoryRenderFixture fixture;
    fixture.add_sound("door", "Old Door", "tale");
    fixture.add_sound("rain", "Rain", "other-tale");
    const auto bell = fixture.add_sound("bell", "Church Bell", "tale");
    // Removes the file but leaves the index entry, so the library still lists the sound when it is
    // loaded.
    std::filesystem::remove(bell.output_path);
    const std::vector<StoryCastMember> ann = {{"Ann", "p-ann"}};
    // The error uses the tag's own title, or its id when it has none, and not the library's title:
    // 'Heavy Rain' rather than "Rain", and 'bell' rather than "Church Bell".
    const Case cases[] = {
        {"a sound of this project", ann, "Ann: Hi [sound id=\"door\" mode=\"overlay\"]", ""},
        {"a sound of another project names its tag title", ann,
         "[sound id=\"rain\" title=\"Heavy Rain\"]",
         "Sound 'Heavy Rain' is not in this project's Sound list."},
        // The library's load drops an entry whose file is gone before the sounds are looked
        // up, so a deleted file reads as a sound the project lacks.
        {"a deleted sound file", ann, "Ann: [sound id=\"bell\"] rings",
         "Sound 'bell' is not in this project's Sound list."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(c), c.expected) << c.name;
    }
}

TEST(StoryValidation, AnUnreadableIndexFailsWithTheLibrarysText) {
    test::StoryRenderFixture fixture;
    // An empty file is not valid JSON, unlike an index that was never written, which the other
    // tests start from without an error.
    wim_dax::test::write_file(fixture.stories() / "story-audio-index.json", "");
    StoryRenderRequest request{
        .render_id = "r", .cast = {{"Ann", "p-ann"}}, .script_text = "Ann: Hi"};
    const auto plan = validate_story_render(request, kPresets);
    ASSERT_FALSE(plan);
    // Compares the start alone, because the parser's own words follow the colon. The script uses
    // no sound, so the failure shows that an unreadable library stops every request.
    EXPECT_TRUE(plan.error().starts_with("Failed to parse story audio index: ")) << plan.error();
}

}  // namespace
}  // namespace wim_dax::story_studio
