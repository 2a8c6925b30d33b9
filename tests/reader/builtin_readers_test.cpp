// The built-in readers over real DOCX, EPUB and text files, hostile packages included, and the
// text operations that shape their text.
#include <chrono>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/text/utf8.h"
#include "platform/text/words.h"
#include "reader/builtin_readers.h"
#include "reader/reader_text.h"
#include "reader_fixtures.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::reader {
namespace {

namespace fs = std::filesystem;
using test::make_fixture;
using wim_dax::test::read_file;
using wim_dax::test::write_file;

// The process's peak resident memory in bytes.
std::size_t peak_memory() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The line has the form "VmHWM: 5120 kB". The label is 6 characters long, stoull skips the
        // blanks before the number and stops at the unit, and 5120 * 1024 gives 5242880 bytes. The
        // value is a high-water mark, so a difference between two calls shows only growth beyond
        // the earlier peak.
        if (line.starts_with("VmHWM:")) {
            return std::stoull(line.substr(6)) * 1024;
        }
    }
    return 0;
}

// GoogleTest builds a new fixture object for each test, so files of the same name in two tests do
// not meet.
class BuiltInReaders : public testing::Test {
protected:
    fs::path file(const std::string& name) { return dir_.root() / name; }
    wim_dax::test::TempHome dir_;
};

TEST_F(BuiltInReaders, DocxBodyInOrderWithoutItsHeader) {
    make_fixture({"docx", file("a.docx")});
    const auto text = read_docx_text(file("a.docx"));
    ASSERT_TRUE(text) << text.error();
    // Table cells and the two sides of a break come out as paragraphs of their own, in document
    // order.
    EXPECT_EQ(normalize_reader_text(*text),
              "First paragraph of the body.\n\nCell one\n\nCell two\n\nBefore the break\n\n"
              "after the break\n\nLast paragraph.");
    EXPECT_EQ(text->find("Running header"), std::string::npos);
}

TEST_F(BuiltInReaders, DocxBodySizeLimits) {
    struct Case {
        std::uint64_t body;
        // Null when a body of this size must be accepted.
        const char* error;
    };
    // The limit is inclusive: a body of exactly kXmlSizeLimit bytes is read, and one byte more is
    // refused.
    for (const Case c :
         {Case{kXmlSizeLimit, nullptr},
          Case{kXmlSizeLimit + 1, "DOCX body is too large to read safely; the limit is 64 MB."}}) {
        const auto path = file("sized-" + std::to_string(c.body) + ".docx");
        make_fixture({"sized-docx", path, std::to_string(c.body)});
        const auto text = read_docx_text(path);
        if (c.error == nullptr) {
            ASSERT_TRUE(text) << text.error();
            EXPECT_EQ(normalize_reader_text(*text), "Sized body");
        } else {
            ASSERT_FALSE(text);
            EXPECT_EQ(text.error(), c.error);
        }
    }
}

TEST_F(BuiltInReaders, ZipBombsAreRefusedWithoutInflating) {
    // 200 MiB of body, more than three times the limit of 64 MB.
    constexpr std::uint64_t kBody = 200ull << 20;
    make_fixture({"zeros-docx", file("lying.docx"), std::to_string(kBody), "1024"});
    make_fixture({"zeros-docx", file("honest.docx"), std::to_string(kBody), "-1"});
    // Measured after both packages are written, so that making them is not counted against the
    // readers.
    const std::size_t before = peak_memory();
    const auto started = std::chrono::steady_clock::now();
    const auto lying = read_docx_text(file("lying.docx"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    ASSERT_FALSE(lying);
    // The declared size cannot be relied on, so this entry is refused for exceeding it, while the
    // honest one below is refused for its size.
    EXPECT_EQ(lying.error(),
              "Failed to read DOCX body: the entry holds more data than its header declares.");
    const auto honest = read_docx_text(file("honest.docx"));
    ASSERT_FALSE(honest);
    EXPECT_EQ(honest.error(), "DOCX body is too large to read safely; the limit is 64 MB.");
    // Covers both reads together: holding either body in full would raise the peak by far more
    // than 64 MiB.
    EXPECT_LT(peak_memory() - before, 64u << 20);
}

TEST_F(BuiltInReaders, ABodyOfNestedElementsStopsAtTheDepthLimit) {
    // 60 MiB stays under the size limit, so it is the depth check that has to stop this body.
    make_fixture({"nested-docx", file("nested.docx"), std::to_string(60u << 20)});
    const std::size_t before = peak_memory();
    const auto text = read_docx_text(file("nested.docx"));
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(),
              "Failed to parse document XML: elements nested more than 1024 deep at byte 3075");
    // The body's 60 MB are held once; a name kept for each of its 20 million tags were 320 MB.
    EXPECT_LT(peak_memory() - before, 128u << 20);
}

TEST_F(BuiltInReaders, PackagesThatAreNotDocx) {
    write_file(file("plain.docx"), "not a zip at all");
    // Each stage has its own prefix: opening the file, reading it as a package, and finding the
    // body inside it. The missing file fails at the first stage, this one at the second.
    EXPECT_TRUE(read_docx_text(file("plain.docx")).error().starts_with("Failed to read DOCX: "));
    EXPECT_TRUE(read_epub_book(file("plain.docx")).error().starts_with("Failed to read EPUB: "));
    EXPECT_TRUE(read_docx_text(file("missing.docx")).error().starts_with("Failed to open DOCX: "));
    // A sound package with the wrong content, so the first two stages pass and the lookup of the
    // body part fails.
    make_fixture({"epub", file("odt.docx"), "content.xml=hello"});
    EXPECT_TRUE(read_docx_text(file("odt.docx"))
                    .error()
                    .starts_with("DOCX is missing word/document.xml: "));
}

TEST_F(BuiltInReaders, EpubReadsContentDocumentsInByteOrder) {
    make_fixture({"epub", file("book.epub"), "chapter10.xhtml=Ten", "chapter2.xhtml=Two",
                  "Chapter1.XHTML=One", "style.css=body{}", "nav.htm=Contents"});
    const auto book = read_epub_book(file("book.epub"));
    ASSERT_TRUE(book) << book.error();
    // Names are compared as bytes: "C" (0x43) sorts before "c" (0x63), and "chapter10" before
    // "chapter2" because "1" is less than "2". The extension matches in either case, and the style
    // sheet is left out.
    EXPECT_EQ(book->chapters, (std::vector<std::string>{"One", "Ten", "Two", "Contents"}));
    EXPECT_EQ(book->title, std::nullopt) << "a package without a container";
}

TEST_F(BuiltInReaders, EpubStopsBeforeTheEntryThatCrossesTheLimit) {
    make_fixture({"big-epub", file("big.epub"), "3", "30"});
    const auto book = read_epub_book(file("big.epub"));
    ASSERT_TRUE(book) << book.error();
    // Reaching the limit is not an error: the chapters read so far are returned and the rest is
    // dropped.
    EXPECT_EQ(book->chapters, (std::vector<std::string>{"Chapter 1", "Chapter 2"}));
}

TEST_F(BuiltInReaders, EpubEntryNamesNeverReachTheFileSystem) {
    const fs::path inner = dir_.root() / "inner";
    fs::create_directories(inner);
    // A decoy on disk with the same file name as an entry; its text must not turn up in the book.
    write_file(dir_.root() / "outside.xhtml", "<p>SECRET</p>");
    make_fixture(
        {"epub", inner / "book.epub", "../../outside.xhtml=Escaped", "/abs/c.html=Absolute"});
    const auto book = read_epub_book(inner / "book.epub");
    ASSERT_TRUE(book) << book.error();
    // The names serve as labels and sort keys only, and the text comes from the package. "."
    // (0x2E) sorts before "/" (0x2F), hence this order.
    EXPECT_EQ(book->chapters, (std::vector<std::string>{"Escaped", "Absolute"}));
    // The only item in the folder is still book.epub, so nothing was unpacked beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(inner), fs::directory_iterator()), 1);
    EXPECT_FALSE(fs::exists("/abs"));
}

// The title is the package's dc:title as text, found through the container.
TEST_F(BuiltInReaders, EpubTitleComesFromThePackageMetadata) {
    struct Case {
        const char* written;
        std::optional<std::string> title;
    };
    // References are decoded, runs of white space including line ends shrink to one space, and the
    // ends are trimmed. CDATA is taken literally. A blank title and a lone "-" count as no title.
    const Case cases[] = {{"The River Walk", "The River Walk"},
                          {"  The &amp; River\n   Walk ", "The & River Walk"},
                          {"<![CDATA[Rain <Again>]]>", "Rain <Again>"},
                          {"   ", std::nullopt},
                          {"-", std::nullopt}};
    for (const auto& c : cases) {
        make_fixture({"river-epub", file("river.epub"), c.written});
        const auto book = read_epub_book(file("river.epub"));
        ASSERT_TRUE(book) << book.error();
        EXPECT_EQ(book->title, c.title) << c.written;
        // A title that is missing or odd does not affect the reading of the chapters.
        EXPECT_EQ(book->chapters.size(), 2u) << c.written;
    }
}

TEST_F(BuiltInReaders, EpubWithMalformedContentFails) {
    // The stray end tag makes the whole read fail; the text before it is not returned.
    make_fixture({"epub", file("bad.epub"), "a.xhtml=one</div>"});
    EXPECT_TRUE(
        read_epub_book(file("bad.epub")).error().starts_with("Failed to parse document XML"));
}

TEST_F(BuiltInReaders, PlainTextIsUtf8WithReplacements) {
    // The explicit length of 6 is needed because the zero bytes would otherwise end the string
    // early.
    write_file(file("utf16.txt"), std::string("\xFF\xFEh\0i\0", 6));
    write_file(file("bom.txt"), "\xEF\xBB\xBFhello");
    std::string big(6'000'000, 'a');
    big[5'000'000] = '\xC3';  // a two-byte character cut by the read limit
    big[5'000'001] = '\xA9';
    write_file(file("big.txt"), big);
    const auto utf16 = read_text_document(file("utf16.txt"));
    ASSERT_TRUE(utf16);
    // UTF-16 is not detected. The two mark bytes are invalid in UTF-8 and become U+FFFD, 3 bytes
    // each, while "h", "i" and the zero bytes pass as they are: 3 + 3 + 4 = 10 bytes.
    EXPECT_EQ(*utf16, std::string("\uFFFD\uFFFDh\0i\0", 10));
    // A UTF-8 byte order mark is kept as the character U+FEFF.
    EXPECT_EQ(*read_text_document(file("bom.txt")), "\uFEFFhello");
    const auto cut = read_text_document(file("big.txt"));
    ASSERT_TRUE(cut);
    // The read stops after 5,000,001 bytes: 5,000,000 letters and the lone 0xC3, which turns into
    // the 3 bytes of U+FFFD. One byte less would leave no replacement, and one more would complete
    // the character.
    EXPECT_EQ(cut->size(), 5'000'000u + 3u);
    EXPECT_TRUE(cut->ends_with("\uFFFD"));
    EXPECT_TRUE(read_text_document(file("none.txt")).error().starts_with("Failed to read '"));
}

TEST(BuiltInReadersText, NormaliseCapSectionsPagesAndWords) {
    EXPECT_EQ(normalize_reader_text("a\n\nb"), "a\n\nb");
    // CRLF is one line end, blanks inside a line shrink to one space, several empty lines become
    // one, and the ends are trimmed.
    EXPECT_EQ(normalize_reader_text(" a\r\nb \t c\n\n\n\n d \n"), "a\nb c\n\nd");
    // A carriage return alone counts as a space, not as a line end.
    EXPECT_EQ(normalize_reader_text("a\rb\rc"), "a b c");
    EXPECT_EQ(cap_reader_text(std::string(5'000'000, 'x')).size(), 5'000'000u);
    EXPECT_EQ(cap_reader_text(std::string(5'000'001, 'x')).size(), 5'000'000u);

    const std::string p899(899, 'a');
    const std::string p900(900, 'b');
    // A section takes further paragraphs until it has reached 900 characters. 899 is one short, so
    // the second paragraph joins it; with 900 the next paragraph opens section 1.
    EXPECT_EQ(split_reader_sections(p899 + "\n\n" + p899).size(), 1u);
    const auto two = split_reader_sections(p900 + "\n\n" + p899);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].index, 1u);
    // Sections break between paragraphs only, so a single long one stays whole.
    EXPECT_EQ(split_reader_sections(std::string(4000, 'c')).size(), 1u);

    const std::string t72(72, 't');
    const std::string t73(73, 'u');
    // The title is the first line. Up to 72 characters it is kept; at 73 it is cut to 69 and three
    // dots, which makes 72 again.
    EXPECT_EQ(split_reader_sections(t72 + "\nrest")[0].title, t72);
    EXPECT_EQ(split_reader_sections(t73)[0].title, std::string(69, 'u') + "...");

    EXPECT_TRUE(split_reader_sections("").empty());
    EXPECT_TRUE(build_reader_pages(" \n\n ").empty());
    EXPECT_EQ(text::word_count(""), 0u);
    const auto pages = build_reader_pages("one\n\n two \n\nthree four");
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].blocks.size(), 3u);
    EXPECT_EQ(pages[0].blocks[1].text, "two");
    EXPECT_EQ(pages[0].blocks[1].kind, "content");
    EXPECT_EQ(text::word_count("one\u2003two\n\nthree"), 3u);
}

// A word is whole again only where a letter's hyphen ends the line and small letters go on.
TEST(BuiltInReadersText, WrappedLinesJoinIntoTheirParagraph) {
    // Each join that is refused misses one condition: "3-" has a digit before the hyphen, "West"
    // starts with a capital, "wait--" has a hyphen before the hyphen, and the lone "-" has nothing
    // before it. Those lines are joined with a space and keep their hyphen. The "ß" shows that
    // small letters outside ASCII count too, and an empty line still separates paragraphs.
    const struct {
        const char* text;
        const char* joined;
    } cases[] = {
        {"to the\nold stone bridge", "to the old stone bridge"},
        {"the rain be-\ngan.", "the rain began."},
        {"die Stra-\nße", "die Straße"},
        {"pages 3-\n4", "pages 3- 4"},
        {"the North-\nWest", "the North- West"},
        {"wait--\nthen", "wait-- then"},
        {"-\nalone", "- alone"},
        {"one\ntwo\n\nthree\nfour", "one two\n\nthree four"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(join_wrapped_lines(c.text), c.joined) << c.text;
    }
}

TEST(BuiltInReadersText, PdfPlaceholderFields) {
    const auto document =
        build_pdf_placeholder_document("00ff", "/tmp/x.pdf", 12, std::nullopt, "x.pdf", "e");
    EXPECT_EQ(text::char_count(document.text), 74u);
    EXPECT_EQ(document.word_count, 14u);
    EXPECT_EQ(document.page_count, 1u);
    EXPECT_EQ(document.kind, ReaderDocumentKind::Pdf);
    ASSERT_EQ(document.sections.size(), 1u);
    // The same title rule as for sections: 74 characters are more than 72, so 69 are kept before
    // the dots.
    EXPECT_EQ(document.sections[0].title, document.text.substr(0, 69) + "...");
    EXPECT_FALSE(document.thumbnail_data_url);
}

TEST(BuiltInReadersPdf, PopplerReadsTextAndRefusesLockedFiles) {
    wim_dax::test::TempHome dir;
    dir.set_env("WIM_DAX_PDF_TEXT", WIM_DAX_PDF_TEXT);
    make_fixture({"pdf", dir.root() / "text.pdf", "text"});
    make_fixture({"pdf", dir.root() / "locked.pdf", "password"});
    make_fixture({"pdf", dir.root() / "image.pdf", "image"});
    const auto text = read_pdf_text(dir.root() / "text.pdf");
    ASSERT_TRUE(text) << text.error();
    EXPECT_NE(text->find("quick brown fox"), std::string::npos) << *text;
    EXPECT_EQ(read_pdf_text(dir.root() / "locked.pdf").error(),
              "the document is locked by a password");
    // A document with pictures only is a success with empty text, which callers must tell apart
    // from an error.
    EXPECT_EQ(normalize_reader_text(*read_pdf_text(dir.root() / "image.pdf")), "");
    EXPECT_EQ(read_pdf_text(dir.root() / "missing.pdf").error(),
              "poppler could not load the document");
}

// Forms that draw forms ten times over, nine deep: poppler would draw a billion of them.
TEST(BuiltInReadersPdf, ADocumentThatWouldRunForeverIsStoppedAtTheTimeLimit) {
    wim_dax::test::TempHome dir;
    dir.set_env("WIM_DAX_PDF_TEXT", WIM_DAX_PDF_TEXT);
    make_fixture({"form-bomb-pdf", dir.root() / "bomb.pdf", "9"});
    const auto before = static_cast<std::int64_t>(peak_memory());
    const auto started = std::chrono::steady_clock::now();
    // The second argument is the time limit in seconds, set low here to keep the test short.
    const auto text = read_pdf_text(dir.root() / "bomb.pdf", 2);
    // A hang guard: the limit is 2 s, and the drawing would go on for ever.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), "This document took too long to process and was stopped.");
    // The peak comes from /proc/self and covers this process alone, so the memory of a child
    // process does not show in it.
    EXPECT_LT(static_cast<std::int64_t>(peak_memory()) - before, 16 << 20)
        << "poppler ran in a process of its own";
}

}  // namespace
}  // namespace wim_dax::reader
