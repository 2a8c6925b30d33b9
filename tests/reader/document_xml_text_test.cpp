// The text of DOCX bodies and XHTML content documents, from hand-written XML.
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "reader/document_xml_text.h"

namespace wim_dax::reader {
namespace {

// One row of the table. Exactly one of text and error is set, and a null error is what selects the
// success check.
struct XmlCase {
    const char* name;
    const char* xml;
    // Picks the XHTML rules or the DOCX rules. With it set, cells of a table row share a line;
    // without it, each paragraph in a cell stands alone.
    bool html;
    const char* text;   // the output, when it succeeds
    const char* error;  // the start of the error text, when it fails
};

// Any tag ends a text run, and runs in one paragraph are joined with a space, so "Hel<b>lo</b>"
// gives "Hel lo". References do not end a run, which keeps "don&#8217;t" one word. The closing
// blank line comes from the end of a block: "unfinished" has none because its paragraph is still
// open. Undefined entities and impossible character numbers give the decoding error, broken markup
// gives the parsing error, and in both cases text already read is not returned.
constexpr XmlCase kCases[] = {
    {"EmptyDocument", "", false, "", nullptr},
    {"InlineElementSplitsAWord", "<p>Hel<b>lo</b></p>", true, "Hel lo\n\n", nullptr},
    {"TwoBlockBoundariesGiveOneBlankLine", "<p>One</p><p>Two</p>", true, "One\n\nTwo\n\n", nullptr},
    {"SkippedElementsHideNestedBlocks",
     "<html><head><title>T</title></head><body><svg><p>no</p><svg>in</svg>still</svg>"
     "<p>Shown</p><script>x()</script><math>m</math></body></html>",
     true, "Shown\n\n", nullptr},
    {"XhtmlCellsShareTheirRowsLine",
     "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>", true,
     "a b\n\nc d\n\n", nullptr},
    {"DocxCellParagraphsStandAlone",
     "<w:tbl><w:tr><w:tc><w:p><w:t>a</w:t></w:p></w:tc><w:tc><w:p><w:t>b</w:t></w:p></w:tc>"
     "</w:tr></w:tbl>",
     false, "a\n\nb\n\n", nullptr},
    {"CapitalAndPrefixedPAreParagraphs", "<P>one</P><x:p>two</x:p>three", true,
     "one\n\ntwo\n\nthree", nullptr},
    {"StartTagBrEndsNothingItsEndTagDoes", "<p>a<br>b</br>c</p>", true, "a b\n\nc\n\n", nullptr},
    {"EmptyBrEndsTheParagraph", "<p>a<br/>b</p>", true, "a\n\nb\n\n", nullptr},
    {"DocxBreakEndsTheParagraphTabAddsNothing",
     "<w:p><w:r><w:t>a</w:t><w:tab/><w:br/><w:t>b</w:t></w:r></w:p>", false, "a\n\nb\n\n", nullptr},
    {"PredefinedEntityStaysInItsRun", "<p>Tom &amp; Jerry</p>", true, "Tom & Jerry\n\n", nullptr},
    {"CharacterReferencesStayInsideAWord", "<p>don&#8217;t won&#x2019;t</p>", true,
     "don\u2019t won\u2019t\n\n", nullptr},
    {"CdataIsLiteral", "<p><![CDATA[a &amp; <b>]]></p>", true, "a &amp; <b>\n\n", nullptr},
    {"CommentsDeclarationsAndAttributesIgnored",
     "\xEF\xBB\xBF<?xml version=\"1.0\"?><!DOCTYPE html [<!ENTITY x \"y\">]><!-- c -->"
     "<p class=\"a>b\" id='z'>Text</p>",
     true, "Text\n\n", nullptr},
    {"WhiteSpaceBetweenTagsAddsNothing", "<p>  </p>\n  <p>\tword\n</p>", true, "word\n\n", nullptr},
    {"OpenElementsAtTheEndKeepTheirText", "<html><body><p>unfinished", true, "unfinished", nullptr},
    {"NbspIsUnknown", "<p>a&nbsp;b</p>", true, nullptr, "Failed to decode document XML entities: "},
    {"ZeroReference", "<p>&#0;</p>", true, nullptr, "Failed to decode document XML entities: "},
    {"SurrogateReference", "<p>&#xD800;</p>", true, nullptr,
     "Failed to decode document XML entities: "},
    {"ReferenceAboveUnicode", "<p>&#x110000;</p>", true, nullptr,
     "Failed to decode document XML entities: "},
    {"SignedReference", "<p>&#-5;</p>", true, nullptr, "Failed to decode document XML entities: "},
    {"OverflowingReference", "<p>&#99999999999;</p>", true, nullptr,
     "Failed to decode document XML entities: "},
    {"AmpersandWithoutSemicolon", "<p>a & b</p>", true, nullptr, "Failed to parse document XML: "},
    {"MismatchedEndTagAfterAllText", "<p>All the text</div>", true, nullptr,
     "Failed to parse document XML: "},
    {"StrayEndTag", "text</p>", true, nullptr, "Failed to parse document XML: "},
    {"InputEndsInsideATag", "<p>text</p><p class=\"x", true, nullptr,
     "Failed to parse document XML: "},
};

// GoogleTest finds this by its name and argument type; without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const XmlCase& c, std::ostream* out) {
    *out << c.name;
}

class DocumentXmlText : public testing::TestWithParam<XmlCase> {};

TEST_P(DocumentXmlText, ExtractsTheReadableText) {
    const auto& c = GetParam();
    const auto got = extract_document_xml_text(c.xml, c.html);
    if (c.error == nullptr) {
        ASSERT_TRUE(got.has_value()) << got.error();
        EXPECT_EQ(*got, c.text);
        return;
    }
    ASSERT_FALSE(got.has_value()) << *got;
    // Only the start is compared, so the detail that follows it, such as a position, may change
    // freely.
    EXPECT_TRUE(got.error().starts_with(c.error)) << got.error();
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DocumentXmlText, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// `depth` elements inside one another around one word.
std::string nested(std::size_t depth) {
    std::string xml;
    for (std::size_t i = 0; i < depth; ++i)
        xml += "<a>";
    xml += "deep";
    for (std::size_t i = 0; i < depth; ++i)
        xml += "</a>";
    return xml;
}

TEST(DocumentXmlTextDepth, ElementsNestedPastTheLimitAreRefusedAtOnce) {
    // 1024 levels are still accepted, so the limit is inclusive.
    EXPECT_EQ(extract_document_xml_text(nested(1024), false), "deep");
    const auto deeper = extract_document_xml_text(nested(1025), false);
    ASSERT_FALSE(deeper);
    // Each start tag is 3 bytes long, so the 1025th ends at byte 1025 * 3 = 3075. Parsing stops
    // there, before it reaches the word.
    EXPECT_EQ(deeper.error(),
              "Failed to parse document XML: elements nested more than 1024 deep at byte 3075");
}

TEST(DocumentXmlTextHelpers, ParagraphBreaksAndRunsKeepTheOutputInvariants) {
    std::string text;
    // A break on empty text adds nothing, so the output cannot begin with an empty line.
    push_paragraph_break(text);
    EXPECT_EQ(text, "");
    // The run is trimmed and its inner white space, the em space U+2003 included, shrinks to
    // single spaces. It leaves "a b", and the next run is joined to it with one space.
    push_text_run(text, " \t a\u2003 b \n");
    push_text_run(text, "c");
    EXPECT_EQ(text, "a b c");
    push_paragraph_break(text);
    // A second break in a row changes nothing, and neither does a run of blanks after it, so
    // paragraphs stay exactly one empty line apart.
    push_paragraph_break(text);
    push_text_run(text, "   ");
    EXPECT_EQ(text, "a b c\n\n");
}

}  // namespace
}  // namespace wim_dax::reader
