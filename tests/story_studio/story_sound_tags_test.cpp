/*
 * Checks how parse_story_sound_tags cuts one script line into spoken text and sound tags. The
 * first test covers lines that parse, including near misses that stay ordinary text; the second
 * covers tags that are recognised but faulty and must end in an error naming the line. Small
 * builders make the expected pieces, and both tables are run with line number 4.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "story_studio/story_sound_tags.h"

namespace wim_dax::story_studio {
namespace {

using Pieces = std::vector<StoryLineSegment>;

StoryLineSegment text(const char* t) {
    return StorySpokenText{t};
}
StoryLineSegment sound(const char* id, const char* title, bool overlay = false) {
    return StorySoundTag{id, title, overlay};
}

// `id="a"` followed by `fill` until the body holds `count` characters.
std::string tag_with_body_of(std::size_t count, const std::string& fill) {
    std::string body = R"(id="a")";
    for (std::size_t i = 6; i < count; ++i) {
        body += fill;
    }
    return "[sound " + body + "]";
}

// The number matches the 4 passed to the parser in the tests below.
constexpr const char* kMissingId = "Line 4 has a sound tag without an id.";

// Text pieces are trimmed and blank ones dropped, so spaces between two tags yield nothing. A tag
// needs the lower-case word, white space and a body of 1 to 512 characters without a line break;
// otherwise it stays text. The first closing bracket ends the tag, even inside quotes: in
// title="x]y" the title never gets its closing quote, so the id is used as title and the rest is
// spoken.
TEST(StorySoundTags, SplitsALineIntoTextAndTags) {
    const struct {
        const char* name;
        std::string line;
        Pieces pieces;
    } cases[] = {
        {"TextTagText",
         R"(Hello [sound id="door" mode="insert" title="door"] world)",
         {text("Hello"), sound("door", "door"), text("world")}},
        {"TagsOnly",
         R"( [sound id="a"]  [sound id="b" mode="overlay" title="B"] )",
         {sound("a", "a"), sound("b", "B", true)}},
        {"Empty", "", {}},
        {"Blank", " \t\u3000 ", {}},
        {"NamesAndModeAreCaseInsensitiveAndTheModeIsTrimmed",
         R"([sound ID="rain" Mode=" Overlay "])",
         {sound("rain", "rain", true)}},
        {"BlankTitleTakesTheId", R"([sound id=" rain " title="  "])", {sound("rain", "rain")}},
        {"LaterAttributeWins", R"([sound id="a" id="b"])", {sound("b", "b")}},
        {"AttributesWithoutSpace", R"([sound id="a"mode="overlay"])", {sound("a", "a", true)}},
        {"CapitalWordIsText", R"(Hi [Sound id="a"])", {text(R"(Hi [Sound id="a"])")}},
        {"SingleAttribute", R"(Knock [sound id="door"])", {text("Knock"), sound("door", "door")}},
        {"BareWordIsText", "[sound]", {text("[sound]")}},
        {"BodyWithoutSpaceIsText", R"([soundid="x"])", {text(R"([soundid="x"])")}},
        {"LineBreakInTheBodyIsText",
         "[sound id=\"a\"\nmode=\"overlay\"]",
         {text("[sound id=\"a\"\nmode=\"overlay\"]")}},
        {"EmptyTitleValueTakesTheId",
         R"([sound id="a" mode="overlay" title=""])",
         {sound("a", "a", true)}},
        {"NameStartingWithADigitMatchesFromItsLetter", R"([sound 1id="a"])", {sound("a", "a")}},
        {"WordAndOneSpaceIsText", "[sound ]", {text("[sound ]")}},
        {"BodyOf512Characters", tag_with_body_of(512, "x"), {sound("a", "a")}},
        {"BodyOf512NonAsciiCharacters", tag_with_body_of(512, "\u00e9"), {sound("a", "a")}},
        {"BodyOf513CharactersIsText",
         tag_with_body_of(513, "x"),
         {text(tag_with_body_of(513, "x").c_str())}},
        {"IdeographicSpaceAfterTheWord", "[sound\u3000id=\"a\"]", {sound("a", "a")}},
        {"BracketInATitleEndsTheTag",
         R"([sound id="a" title="x]y"])",
         {sound("a", "a"), text(R"(y"])")}},
        {"NoSpacesAreAdded",
         R"(rain[sound id="x"]drops)",
         {text("rain"), sound("x", "x"), text("drops")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pieces = parse_story_sound_tags(c.line, 4);
        // Stops at the first line that fails to parse, since there would be no pieces to compare.
        ASSERT_TRUE(pieces) << pieces.error();
        EXPECT_EQ(*pieces, c.pieces);
    }
}

// A tag that is recognised but lacks a usable id is an error, not text. "[sound  ]" belongs here
// because its second space counts as a body, while "[sound ]" with one space is text. The id is
// checked before the mode, so mode="loop" without an id reports the id. The mode is quoted trimmed
// and in lower case: " LOOP " appears as 'loop'.
TEST(StorySoundTags, NamesTheLineOfABadTag) {
    const struct {
        const char* name;
        std::string line;
        const char* error;
    } cases[] = {
        {"SpacesAroundTheEqualsSign", R"(Hi [sound id = "x"])", kMissingId},
        {"SingleQuotes", R"([sound id='x'])", kMissingId},
        {"OtherName", R"([sound xid="x"])", kMissingId},
        {"BlankId", R"([sound id="  " mode="insert"])", kMissingId},
        {"TwoSpacesBeforeTheBracket", "[sound  ]", kMissingId},
        {"NeitherIdNorModeNamesTheId", R"([sound mode="loop"])", kMissingId},
        {"EmptyMode", R"([sound id="a" mode=""])", "Line 4 has an unsupported sound tag mode ''."},
        {"LoopMode", R"([sound id="a" mode=" LOOP "])",
         "Line 4 has an unsupported sound tag mode 'loop'."},
        {"FirstBadTagEndsTheParse", R"([sound id="a" mode="x"] [sound])",
         "Line 4 has an unsupported sound tag mode 'x'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pieces = parse_story_sound_tags(c.line, 4);
        ASSERT_FALSE(pieces);
        EXPECT_EQ(pieces.error(), c.error);
    }
}

}  // namespace
}  // namespace wim_dax::story_studio
