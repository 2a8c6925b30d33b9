// Opening documents end to end: ids and kinds, the size limit, the cache, the real extractor
// script under Debian's Python, stand-in helpers written as shell scripts, and the built-in
// path when no helper is available.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/file_access/caller_files.h"
#include "reader/builtin_readers.h"
#include "reader/reader_document_cache.h"
#include "reader/reader_extraction.h"
#include "reader/reader_library.h"
#include "reader_fixtures.h"
#include "support/background_process.h"
#include "support/temp_home.h"

namespace wim_dax::reader {
namespace {

namespace fs = std::filesystem;
using wim_dax::test::read_file;
using wim_dax::test::write_file;

// Drives opening from a path or a checked source to the returned document or its error text,
// inside a temporary home where no interpreter is found until a test names one. Environment
// variables choose the route: a real Python, a shell script posing as the extractor, or the
// built-in readers. Results are stored under reader_folder() and outlive a single open, so a test
// that wants the same path extracted again usually removes that folder first. The engine name in
// each document tells which route produced it, and the tests check it to be sure that a matching
// text came from the intended reader.
class ReaderExtraction : public testing::Test {
protected:
    void SetUp() override {
        // Values inherited from the shell that runs the tests would otherwise decide which
        // interpreter or script is used.
        for (const char* name :
             {"OCR_RUNTIME_PYTHON", "WIM_DAX_READER_PYTHON", "WIM_DAX_READER_EXTRACTOR",
              "WIM_DAX_READER_RUNTIME_REQUIREMENTS"}) {
            home_.unset_env(name);
        }
        // With no extractor setting, the script is looked up under this resource folder, so the
        // tests run the one in the source tree.
        home_.set_env("WIM_DAX_RESOURCE_DIR", wim_dax::test::build_path(READER_SOURCE_ROOT));
        home_.set_env("WIM_DAX_PDF_TEXT", WIM_DAX_PDF_TEXT);
        // No interpreter anywhere unless a test names one.
        home_.set_env("PATH", (home_.root() / "no-bin").string());
        fs::create_directories(home_.root() / "docs");
    }

    fs::path file(const std::string& name) const { return home_.root() / "docs" / name; }
    fs::path reader_folder() const { return home_.data_dir() / "com.tavrolin.wimdax/reader"; }

    // A stand-in extractor run by /bin/sh that prints `output`, exits with `status` and counts
    // its runs.
    void use_stand_in(const std::string& output, int status = 0) {
        // The output travels through a file rather than the script's own text, so JSON with quotes
        // and backslashes needs no shell quoting.
        const fs::path out = home_.root() / "stand-in.out";
        write_file(out, output);
        // cat is named by its full path because PATH points at a folder that holds no programs.
        // The line is added to the log before anything can fail, so a run that exits with an error
        // is counted too.
        const fs::path script =
            test::write_script(home_.root() / "stand-in.sh",
                               "echo run >> '" + runs_file().string() + "'\n/bin/cat '" +
                                   out.string() + "'\nexit " + std::to_string(status) + "\n");
        home_.set_env("WIM_DAX_READER_PYTHON", "/bin/sh");
        home_.set_env("WIM_DAX_READER_EXTRACTOR", script.string());
    }
    fs::path runs_file() const { return home_.root() / "runs"; }
    std::size_t runs() const { return std::ranges::count(read_file(runs_file()), '\n'); }
    // Takes away both halves of a helper. The missing script is enough by itself, even if a test
    // names an interpreter again afterwards.
    void no_helper() {
        home_.unset_env("WIM_DAX_READER_PYTHON");
        home_.set_env("WIM_DAX_READER_EXTRACTOR", (home_.root() / "missing.py").string());
    }

    // Leaves stored documents in place, so opening an unchanged file twice exercises the cache.
    std::expected<ReaderDocument, std::string> open(const fs::path& path) {
        return read_reader_document(nullptr, path.string());
    }
    // Opened afresh by the helper under Debian's Python, or by the built-in readers.
    std::expected<ReaderDocument, std::string> open_with(bool helper, const fs::path& path) {
        // Without this, a document stored by an earlier open could be returned and the reader
        // asked for would not run.
        fs::remove_all(reader_folder());
        if (helper) {
            home_.set_env("WIM_DAX_READER_PYTHON", test::kSystemPython);
        } else {
            no_helper();
        }
        return open(path);
    }

    wim_dax::test::TempHome home_;
};

// Id and kind come from the path text alone: none of the paths in the first four checks has to
// exist. The id tells upper from lower case, while the extension is matched without regard to it.
TEST_F(ReaderExtraction, IdsAndKinds) {
    EXPECT_EQ(reader_document_id("/tmp/book.pdf"), "552249dc778f8f6d");
    EXPECT_NE(reader_document_id("/tmp/Book.pdf"), "552249dc778f8f6d");
    EXPECT_EQ(reader_document_kind("/d/notes.PDF"), ReaderDocumentKind::Pdf);
    EXPECT_EQ(reader_document_kind("/d/notes.Markdown"), ReaderDocumentKind::Markdown);
    const std::string no_extension = "Unsupported Reader file without an extension.";
    struct Case {
        const char* name;
        std::string error;
    };
    // Only the last suffix counts, so archive.tar.gz is refused as '.gz'. A leading dot makes a
    // name and not an extension, so '.pdf' has none, while 'notes.' has an extension made of the
    // dot alone.
    for (const Case& c :
         {Case{"archive.tar.gz",
               "Unsupported Reader file type '.gz'. Use PDF, DOCX, EPUB, TXT, or MD."},
          Case{"README", no_extension}, Case{".pdf", no_extension},
          Case{"notes.", "Unsupported Reader file type '.'. Use PDF, DOCX, EPUB, TXT, or MD."}}) {
        // The file must exist, so that the refusal can only be about its type.
        write_file(file(c.name), "text");
        const auto got = open(file(c.name));
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error(), c.error);
    }
}

TEST_F(ReaderExtraction, NotAFileUnlessCached) {
    // A folder with a supported extension gets past the type check and must be stopped for not
    // being a file.
    fs::create_directories(file("x.pdf"));
    EXPECT_EQ(open(file("x.pdf")).error(),
              "'" + file("x.pdf").string() + "' is not a readable file.");
    // Nothing is stored for this path yet, so its absence is an error here; the same path opens
    // further down once a copy has been stored.
    EXPECT_FALSE(open(file("gone.txt")));
    write_file(file("gone.txt"), "Still here later.");
    no_helper();
    const auto first = open(file("gone.txt"));
    ASSERT_TRUE(first) << first.error();
    fs::remove(file("gone.txt"));
    // The file is gone, so an equal document can only have come from the store.
    EXPECT_EQ(open(file("gone.txt")), first);
}

TEST_F(ReaderExtraction, SizeLimitOnSparseFiles) {
    no_helper();
    struct Case {
        std::uint64_t size;
        std::string error;
    };
    // The limit is 256 x 1,048,576 = 268,435,456 bytes and is itself allowed. One byte more is
    // refused, though its size still shows as 256 MB, and 314,572,800 is exactly 300 MB.
    for (const Case& c :
         {Case{268'435'456, ""},
          Case{268'435'457, "This document is too large to open (256 MB). The limit is 256 MB."},
          Case{314'572'800, "This document is too large to open (300 MB). The limit is 256 MB."}}) {
        const fs::path path = file(std::to_string(c.size) + ".pdf");
        write_file(path, "");
        // Growing an empty file writes no data, so hundreds of megabytes cost next to no disk
        // space. The added range reads as zeros, which is why the file within the limit holds no
        // PDF header.
        fs::resize_file(path, c.size);
        const auto got = open(path);
        // All three sizes fail; the error text alone tells a file that was read from one that was
        // refused for its size.
        ASSERT_FALSE(got);
        // A file within the limit is read, and found to hold no PDF.
        EXPECT_EQ(got.error(), c.error.empty() ? std::string(kNotAPdf) : c.error);
    }
}

TEST_F(ReaderExtraction, OurExtractorUnderDebiansPython) {
    // No extractor is set, so the script from the resource folder runs, with the libraries
    // installed for this interpreter.
    home_.set_env("WIM_DAX_READER_PYTHON", test::kSystemPython);
    test::make_fixture({"pdf", file("text.pdf"), "text"});
    const auto pdf = open(file("text.pdf"));
    ASSERT_TRUE(pdf) << pdf.error();
    EXPECT_EQ(pdf->extraction_engine, "pymupdf");
    EXPECT_NE(pdf->text.find("The quick brown fox reads a PDF aloud."), std::string::npos);
    // The sizes are asserted before indexing, since reading an element of an empty vector is
    // undefined.
    ASSERT_EQ(pdf->pages.size(), 1u);
    ASSERT_FALSE(pdf->pages[0].blocks.empty());
    EXPECT_TRUE(pdf->pages[0].blocks[0].bbox);
    EXPECT_TRUE(pdf->pages[0].width);
    ASSERT_TRUE(pdf->thumbnail_data_url);
    EXPECT_TRUE(pdf->thumbnail_data_url->starts_with("data:image/png;base64,"));

    test::make_fixture({"docx", file("a.docx")});
    const auto docx = open(file("a.docx"));
    ASSERT_TRUE(docx) << docx.error();
    EXPECT_EQ(docx->extraction_engine, "python-docx");
    // Each table cell becomes a paragraph of its own, set off by a blank line. A line break inside
    // a paragraph stays a single newline, as between 'Before the break' and 'after the break'.
    EXPECT_EQ(docx->text,
              "First paragraph of the body.\n\nCell one\n\nCell two\n\nBefore the break\nafter the "
              "break\n\nLast paragraph.");

    test::make_fixture({"spine-epub", file("book.epub")});
    const auto epub = open(file("book.epub"));
    ASSERT_TRUE(epub) << epub.error();
    EXPECT_EQ(epub->extraction_engine, "ebooklib");
    // The spine of an EPUB sets the reading order, and the text has to follow it.
    EXPECT_EQ(epub->text, "First in the spine.\n\nSecond in the spine.");
}

// Tables as a listener should hear them: a row's cells on its line, apart, or in a word
// processor's file each cell's paragraph on its own; every row ends a paragraph.
using ReaderStructure = ReaderExtraction;

// The alias keeps the same fixture class but gives these tests a suite name of their own, which a
// test filter can select.
TEST_F(ReaderStructure, TableCellsStandApartOnEveryPath) {
    // Shared by the EPUB and PDF cases: cells are parted by one space and rows by a blank line.
    // The DOCX case spells out its own text because there each cell stands as a paragraph.
    const std::string rows =
        "Lantern Price Sold\n\nSmall brass four coins twelve\n\nTall iron nine coins three";
    const struct {
        std::vector<std::string> fixture;
        std::string name;
        std::string text;
    } cases[] = {
        {{"table-epub", "none"},
         "shop.epub",
         "Prices\n\nThe shop sells lanterns.\n\n" + rows + "\n\nCome again."},
        {{"table-docx"},
         "stock.docx",
         "Stock\n\nRope\n\nten metres\n\nOil\n\ntwo jars\n\nThat is all."},
        {{"table-pdf"}, "shop.pdf", "The shop sells lanterns.\n\n" + rows + "\n\nCome again."},
    };
    for (const auto& table : cases) {
        // The script takes the kind, then the output path, then the values, so the path goes in
        // after the first entry: {"table-epub", "none"} becomes table-epub, the path of shop.epub,
        // none.
        std::vector<std::string> arguments{table.fixture[0], file(table.name).string()};
        arguments.insert(arguments.end(), table.fixture.begin() + 1, table.fixture.end());
        // A fatal failure inside make_fixture() returns only from that function. The wrapper ends
        // the test as well, instead of letting it open a file that was never written.
        ASSERT_NO_FATAL_FAILURE(test::make_fixture(arguments));
        for (const bool helper : {true, false}) {
            const auto document = open_with(helper, file(table.name));
            ASSERT_TRUE(document) << table.name << ": " << document.error();
            EXPECT_EQ(document->text, table.text)
                << table.name << (helper ? " by the helper" : " by the built-in reader");
        }
    }
}

// The image a book's package names as its cover, either way it may name one, is the book's
// thumbnail, in the document and in the library.
TEST_F(ReaderStructure, AnEpubsCoverIsItsThumbnail) {
    const fs::path png = file("art.png");
    test::make_fixture({"cover-png", png.string()});
    // The -w0 option turns off line wrapping, so the output can be compared as one unbroken string
    // with the data URL.
    const auto encoded = wim_dax::test::run_process({"/usr/bin/base64", "-w0", png.string()});
    ASSERT_EQ(encoded.exit_code, 0) << encoded.output;
    // 'meta' and 'property' are the two ways of naming the cover. The 'none' book has no named
    // cover and must get no thumbnail at all, rather than some other picture.
    for (const std::string cover : {"meta", "property", "none"}) {
        const fs::path book = file(cover + ".epub");
        ASSERT_NO_FATAL_FAILURE(test::make_fixture({"table-epub", book.string(), cover}));
        const auto document = open_with(true, book);
        ASSERT_TRUE(document) << document.error();
        const auto expected = cover == "none"
                                  ? std::nullopt
                                  : std::optional("data:image/png;base64," + encoded.output);
        EXPECT_EQ(document->thumbnail_data_url, expected) << cover;
        const auto library = read_reader_library(reader_folder());
        ASSERT_TRUE(library) << library.error();
        // open_with() emptied the folder before this book was opened, so the books of earlier
        // rounds are not listed and the first entry is this one.
        ASSERT_EQ(library->documents.size(), 1u);
        EXPECT_EQ(library->documents[0].thumbnail_data_url, expected) << cover;
    }
}

// The chapters of a book open its sections whichever reader takes it.
TEST_F(ReaderExtraction, EpubChaptersOpenSectionsWithOrWithoutTheHelper) {
    test::make_fixture({"river-epub", file("river.epub")});
    for (const bool helper : {true, false}) {
        const auto book = open_with(helper, file("river.epub"));
        ASSERT_TRUE(book) << book.error();
        // The engine is checked along with the text, because a helper that failed would fall back
        // to the built-in reader and could still give the same words.
        EXPECT_EQ(book->extraction_engine, helper ? "ebooklib" : "native-fallback");
        EXPECT_EQ(book->text,
                  "Chapter One\n\nWe left the bridge at dawn.\n\nChapter Two\n\nThe path bent "
                  "along the water.");
        // The chapter's heading serves twice: as the section's title and as the first paragraph of
        // its text. Leaving it out of the text would drop it from what is read aloud.
        const std::vector<ReaderDocumentSection> sections{
            {.index = 0,
             .title = "Chapter One",
             .text = "Chapter One\n\nWe left the bridge at dawn."},
            {.index = 1,
             .title = "Chapter Two",
             .text = "Chapter Two\n\nThe path bent along the water."}};
        EXPECT_EQ(book->sections, sections) << (helper ? "helper" : "built-in");
        EXPECT_EQ(book->title, "The River Walk") << (helper ? "helper" : "built-in");
        ASSERT_EQ(book->pages.size(), 1u);
        // The whole book is one page whose blocks run heading, sentence, heading, sentence, so
        // block 2 is 'Chapter Two'.
        EXPECT_EQ(book->pages[0].blocks[2].kind, "chapter");
    }
}

// A printed page reads as its paragraphs, whichever reader takes it; the helper, which sees the
// type, also knows the title for a heading.
TEST_F(ReaderExtraction, PdfParagraphsAreTheirPrintedLinesJoined) {
    test::make_fixture({"walk-pdf", file("walk.pdf")});
    for (const bool helper : {true, false}) {
        const auto walk = open_with(helper, file("walk.pdf"));
        ASSERT_TRUE(walk) << walk.error();
        EXPECT_EQ(walk->extraction_engine, helper ? "pymupdf" : "native-fallback");
        // Lines wrapped on the page are joined with single spaces, and only a real paragraph break
        // becomes a blank line.
        EXPECT_EQ(walk->text,
                  "The River Walk\n\nWe walked along the quiet path to the old stone bridge, and "
                  "then the rain began. Nobody minded it.\n\nAt the bridge we waited for the "
                  "ferry to come back.")
            << (helper ? "helper" : "built-in");
        ASSERT_EQ(walk->pages.size(), 1u);
        ASSERT_EQ(walk->pages[0].blocks.size(), 3u);
        // This is the one place where the two readers differ on this page: the built-in reader
        // reports the title as ordinary content.
        EXPECT_EQ(walk->pages[0].blocks[0].kind, helper ? "heading" : "content");
        EXPECT_EQ(walk->pages[0].blocks[1].kind, "content");
    }
}

// What a listener should hear: the words without their markup, a paragraph per list item.
TEST_F(ReaderExtraction, MarkdownReadsAsPlainParagraphs) {
    home_.set_env("WIM_DAX_READER_PYTHON", test::kSystemPython);
    struct Case {
        const char* name;
        std::string markdown;
        std::string text;
    };
    // In the list case, the indented 'more' stays in the item 'two' after a single newline,
    // bullets and the check box vanish, and the numbers '1.' and '2)' are kept. In the last case,
    // '---' and the fence lines leave nothing behind, but the stars inside the fence survive
    // because code is kept as written. Stars with spaces around them and underscores inside a word
    // are not markup.
    const Case cases[] = {
        {"headings and emphasis", "# Trip Plan\n\n**Monday** and *Tuesday*, __both__ _early_.",
         "Trip Plan\n\nMonday and Tuesday, both early."},
        {"list items, continued and numbered",
         "- one\n- two\n  more\n* [x] done\n1. first\n2) second",
         "one\n\ntwo\nmore\n\ndone\n\n1. first\n\n2) second"},
        {"underlined and closed headings", "Title\n=====\n## Next ##\ntext",
         "Title\n\nNext\n\ntext"},
        {"links, images and code", "See [the site](http://x.org) ![a map](m.png) `a_b *c*`.",
         "See the site a map a_b *c*."},
        {"stars and underscores inside words", "2 * 3 * 4 and snake_case_name",
         "2 * 3 * 4 and snake_case_name"},
        {"escapes", "\\*not\\* \\# emphasis", "*not* # emphasis"},
        {"quotes, rules, fences and tags",
         "> quoted **bold**\n\n---\n\n```\ncode **kept**\n```\n\na <b>bold</b> word<br/>",
         "quoted bold\n\ncode **kept**\n\na bold word"},
    };
    for (const Case& c : cases) {
        // Every case reuses the path a.md, so an earlier case's stored document must not be able
        // to answer for this one.
        fs::remove_all(reader_folder());
        write_file(file("a.md"), c.markdown);
        const auto got = open(file("a.md"));
        ASSERT_TRUE(got) << c.name << ": " << got.error();
        // The name 'markdown' comes from the helper; the built-in path would report
        // 'native-fallback'.
        EXPECT_EQ(got->extraction_engine, "markdown") << c.name;
        EXPECT_EQ(got->text, c.text) << c.name;
    }
}

TEST_F(ReaderExtraction, FailingStandInsFallBackToTheBuiltInReaders) {
    write_file(file("a.txt"), "Plain words here.");
    for (const auto& [output, status] :
         {std::pair<std::string, int>{R"({"text": "From the helper"})", 1},
          std::pair<std::string, int>{"{not json", 0}}) {
        use_stand_in(output, status);
        fs::remove_all(reader_folder());
        const auto got = open(file("a.txt"));
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(got->extraction_engine, "native-fallback");
        EXPECT_EQ(got->text, "Plain words here.");
    }
    // A missing extractor setting wins over the resource script, even with an interpreter.
    no_helper();
    // This has to follow no_helper(), which clears the interpreter. Now the script is the only
    // thing missing.
    home_.set_env("WIM_DAX_READER_PYTHON", test::kSystemPython);
    fs::remove_all(reader_folder());
    const auto missing_script = open(file("a.txt"));
    ASSERT_TRUE(missing_script);
    EXPECT_EQ(missing_script->extraction_engine, "native-fallback");
}

TEST_F(ReaderExtraction, StandInOutputsBecomeDocuments) {
    test::make_fixture({"pdf", file("a.pdf"), "text"});
    write_file(file("a.txt"), "Plain words.");
    // This is no real DOCX file. It serves because a helper that succeeds decides the result, and
    // the built-in reader is not asked.
    write_file(file("a.docx"), "never read");

    // An empty object is a valid record without text. A text file then has nothing to show and is
    // refused, while a PDF still opens under an engine name that marks it as empty. The PDF here
    // does hold text, so the result also shows that an empty answer is not retried with the
    // built-in reader.
    use_stand_in("{}");
    EXPECT_EQ(open(file("a.txt")).error(), "No readable text was found in this document.");
    const auto empty_pdf = open(file("a.pdf"));
    ASSERT_TRUE(empty_pdf) << empty_pdf.error();
    EXPECT_EQ(empty_pdf->extraction_engine, "pymupdf-empty");

    // a.pdf was stored as an empty document just above and has to be extracted again to pick up
    // the thumbnail.
    fs::remove_all(reader_folder());
    // Text made of blanks counts as none, even though a page block holds 'x'. The blanks around
    // the picture's type and data are trimmed before the data URL is put together.
    use_stand_in(R"({"text": "  ", "pages": [{"index": 0, "blocks": [{"index": 0, "text": "x"}]}],
                     "thumbnail": {"mime_type": " image/png ", "base64": "  AAAA  "}})");
    EXPECT_EQ(open(file("a.docx")).error(), "No readable text was found in this document.");
    const auto placeholder = open(file("a.pdf"));
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->thumbnail_data_url, "data:image/png;base64,AAAA");
}

TEST_F(ReaderExtraction, HelperRecordsAreReadAsTheContractSays) {
    // Decodes a record and builds the document from it directly, with no helper, file or cache
    // involved.
    const auto convert = [](std::string_view json, ReaderDocumentKind kind) {
        auto decoded = decode_python_reader_document(json);
        EXPECT_TRUE(decoded) << decoded.error();
        return reader_document_from_python("0a", "/d/x", 3, std::nullopt, "x", kind,
                                           std::move(*decoded));
    };
    // Unknown entries under meta, such as the array 'x', are ignored and do not spoil the record.
    EXPECT_EQ(convert(R"({"meta": {"engine": "pymupdf", "x": [1]}, "text": "a"})",
                      ReaderDocumentKind::Text)
                  ->extraction_engine,
              "pymupdf");
    // An engine that is not a string is no decoding error; the general name 'python' takes its
    // place.
    EXPECT_EQ(convert(R"({"meta": {"engine": 3}, "text": "a"})", ReaderDocumentKind::Text)
                  ->extraction_engine,
              "python");
    struct TitleCase {
        std::string_view meta;
        std::optional<std::string> title;
    };
    // Runs of spaces and newlines shrink to one space and the ends are trimmed. A title that is
    // blank, not a string or absent gives no title, and the record is still accepted.
    for (const auto& c : {TitleCase{R"({"title": " The  River\nWalk "})", "The River Walk"},
                          TitleCase{R"({"title": "  "})", std::nullopt},
                          TitleCase{R"({"title": ["The River Walk"]})", std::nullopt},
                          TitleCase{R"({})", std::nullopt}}) {
        // Doubled braces are how fmt writes a literal brace; the single pair takes the meta object
        // of the case.
        EXPECT_EQ(
            convert(fmt::format(R"({{"meta": {}, "text": "a"}})", c.meta), ReaderDocumentKind::Epub)
                ->title,
            c.title)
            << c.meta;
    }
    // The helper's page numbers 4 and 5 are kept and not counted afresh from 0. A null height is
    // accepted, a blank block is dropped and leaves its page empty, and a tab inside a block
    // becomes a space. In the full text, the double space shrinks to one and three newlines to
    // two, which leaves three words.
    const auto pages = convert(
        R"({"text": "one  two\n\n\nthree", "pages": [
              {"index": 4, "width": 612, "height": null,
               "blocks": [{"index": 9, "text": "  ", "kind": "heading"}]},
              {"index": 5, "blocks": [{"index": 2, "text": " kept\ttext ", "kind": "heading",
                                       "bbox": {"x0": 1, "y0": 2, "x1": 3, "y1": 4.5}}]}]})",
        ReaderDocumentKind::Pdf);
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->text, "one two\n\nthree");
    EXPECT_EQ(pages->word_count, 3u);
    ASSERT_EQ(pages->page_count, 2u);
    EXPECT_EQ(pages->pages[0].index, 4u);
    EXPECT_EQ(pages->pages[0].width, 612.0);
    EXPECT_TRUE(pages->pages[0].blocks.empty());
    ASSERT_EQ(pages->pages[1].blocks.size(), 1u);
    EXPECT_EQ(pages->pages[1].blocks[0].text, "kept text");
    EXPECT_EQ(pages->pages[1].blocks[0].kind, "heading");
    EXPECT_EQ(pages->pages[1].blocks[0].bbox->y1, 4.5);
    // A record without pages gets one page built from its text, with a block for each paragraph.
    const auto built = convert(R"({"text": "a\n\nb"})", ReaderDocumentKind::Markdown);
    ASSERT_EQ(built->pages.size(), 1u);
    EXPECT_EQ(built->pages[0].blocks.size(), 2u);

    EXPECT_EQ(python_thumbnail_data_url(PythonReaderThumbnail{"image/png", "  AAAA  "}),
              "data:image/png;base64,AAAA");
    // A picture with a type but no data gives no thumbnail, not a data URL with nothing after the
    // comma.
    EXPECT_EQ(python_thumbnail_data_url(PythonReaderThumbnail{"image/png", ""}), std::nullopt);
    // In order: text of the wrong type, a repeated key, a page without its index, a thumbnail
    // without its type, a null text, and characters after the end of the object. Leaving text out
    // is allowed, as the empty object shows elsewhere, but an explicit null is not.
    for (const char* refused :
         {R"({"text": 1})", R"({"text": "a", "text": "b"})", R"({"pages": [{"blocks": []}]})",
          R"({"thumbnail": {"base64": "AA"}})", R"({"text": null})", R"({} x)"}) {
        EXPECT_FALSE(decode_python_reader_document(refused)) << refused;
    }
}

TEST_F(ReaderExtraction, BuiltInPdfPath) {
    no_helper();
    // A PDF that holds only an image still opens, as a placeholder under its own engine name,
    // since the file itself is sound.
    for (const auto& [mode, engine] :
         {std::pair<std::string, std::string>{"text", "native-fallback"},
          {"image", "pdf-placeholder"}}) {
        test::make_fixture({"pdf", file(mode + ".pdf"), mode});
        const auto got = open(file(mode + ".pdf"));
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(got->extraction_engine, engine) << mode;
    }
    // A PDF that poppler cannot read is refused with its reason, never shown as opened.
    test::make_fixture({"pdf", file("password.pdf"), "password"});
    EXPECT_EQ(open(file("password.pdf")).error(),
              "This PDF could not be read: the document is locked by a password.");
    // Long enough to fill the range that is searched for a header, with none in it.
    write_file(file("noise.pdf"), std::string(4096, '\x7f'));
    EXPECT_EQ(open(file("noise.pdf")).error(), kNotAPdf);
    // The header is genuine but starts at offset 1200, behind the part of the file that is
    // searched.
    write_file(file("late-header.pdf"), std::string(1200, ' ') + "%PDF-1.4\n");
    EXPECT_EQ(open(file("late-header.pdf")).error(), kNotAPdf) << "past the first 1024 bytes";
}

TEST_F(ReaderExtraction, CacheReuseAndRenewal) {
    write_file(file("a.md"), "# Title\n\nBody text.");
    use_stand_in(R"({"meta": {"engine": "stand-in"}, "text": "# Title\n\nBody text."})");
    ASSERT_TRUE(open(file("a.md")));
    ASSERT_TRUE(open(file("a.md")));
    // Two opens and one run: the second was answered from the store.
    EXPECT_EQ(runs(), 1u);
    const auto time = fs::last_write_time(file("a.md"));
    // Only the modification time moves and the bytes stay the same, yet the document is extracted
    // again. Five seconds is a clear step even where file times are coarse.
    fs::last_write_time(file("a.md"), time + std::chrono::seconds(5));
    ASSERT_TRUE(open(file("a.md")));
    EXPECT_EQ(runs(), 2u);

    write_file(file("b.txt"), "Second document.");
    no_helper();
    const auto fallback = open(file("b.txt"));
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->extraction_engine, "native-fallback");
    // While there is still no helper, the fallback document is stored and returned like any other.
    EXPECT_EQ(open(file("b.txt")), fallback);
    // Once a helper can be had, the stored fallback no longer satisfies an unchanged file and is
    // replaced. The record names no engine, hence 'python'. The three runs are two for a.md and
    // one for b.txt.
    use_stand_in(R"({"text": "Second document."})");
    EXPECT_EQ(open(file("b.txt"))->extraction_engine, "python");
    EXPECT_EQ(runs(), 3u);

    const auto library = read_reader_library(reader_folder());
    ASSERT_TRUE(library);
    // b.txt was opened three times and extracted twice, yet has one entry. It was opened last and
    // is listed first.
    ASSERT_EQ(library->documents.size(), 2u);
    EXPECT_EQ(library->documents[0].name, "b.txt");
    EXPECT_EQ(library->documents[1].name, "a.md");
}

TEST_F(ReaderExtraction, WithNoRuntimeConfiguredOpeningNeverBuildsOne) {
    const fs::path bin = home_.root() / "bin";
    const fs::path log = home_.root() / "python.log";
    // This python3 logs its arguments, prints nothing and succeeds. Empty output is not a record,
    // so each open falls back to the built-in reader while the log shows what was asked of the
    // interpreter.
    test::write_script(bin / "python3", "echo \"$*\" >> '" + log.string() + "'\n");
    home_.set_env("PATH", bin.string());
    write_file(file("a.txt"), "Three opens.");
    for (int i = 0; i < 3; ++i) {
        // A stored document could spare the interpreter and make the count below meaningless.
        fs::remove_all(reader_folder());
        const auto got = open(file("a.txt"));
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(got->extraction_engine, "native-fallback");
    }
    const std::string calls = read_file(log);
    // One line for each of the three opens: the interpreter is started once per open, with no
    // extra call to probe it or set anything up.
    EXPECT_EQ(std::ranges::count(calls, '\n'), 3) << calls;
    EXPECT_EQ(calls.find("-m venv"), std::string::npos);
    EXPECT_EQ(calls.find("-m pip"), std::string::npos);
    EXPECT_FALSE(fs::exists(home_.data_dir() / "com.tavrolin.wimdax/models/reader-runtime"));
}

TEST_F(ReaderExtraction, TheDumpProgramPrintsTheStoredDocument) {
    no_helper();
    write_file(file("a.txt"), "Dumped words.");
    // Output and errors are captured apart, so the error sentence can be compared whole.
    const auto dumped = wim_dax::test::run_process_split(
        {wim_dax::test::build_path(READER_DOCUMENT_DUMP), file("a.txt").string()});
    ASSERT_EQ(dumped.exit_code, 0) << dumped.err;
    EXPECT_NE(dumped.out.find("\"text\": \"Dumped words.\""), std::string::npos) << dumped.out;
    const auto failed = wim_dax::test::run_process_split(
        {wim_dax::test::build_path(READER_DOCUMENT_DUMP), file("none.txt").string()});
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_EQ(failed.err,
              "Failed to inspect '" + file("none.txt").string() + "': No such file or directory\n");
}

// A document a caller named is checked, then read: whatever is renamed over its path in between,
// each reader, in this process or a program of its own, reads the file the check opened.
TEST_F(ReaderExtraction, ACheckedDocumentIsReadThroughItsDescriptorByEveryReader) {
    constexpr file_access::InputFileKind kDocument{
        .noun = "document", .extensions = kReaderExtensions, .max_bytes = kReaderFileLimit};
    // 'text' has two uses: it is written to the file when there is no fixture, and in every case
    // it is looked for in the result.
    const struct {
        const char* name;
        const char* file;
        std::vector<std::string> fixture;  // none: the file holds `text` as it is
        bool helper;
        std::string text;
        std::string engine;
    } cases[] = {
        {"plain text, built in", "a.txt", {}, false, "Checked words.", "native-fallback"},
        {"DOCX, built in",
         "a.docx",
         {"docx"},
         false,
         "First paragraph of the body.",
         "native-fallback"},
        {"PDF, its own program",
         "a.pdf",
         {"pdf", "text"},
         false,
         "The quick brown fox reads a PDF aloud.",
         "native-fallback"},
        {"Markdown, the helper", "a.md", {}, true, "Checked words.", "markdown"},
        {"PDF, the helper",
         "b.pdf",
         {"pdf", "text"},
         true,
         "The quick brown fox reads a PDF aloud.",
         "pymupdf"},
        {"EPUB, the helper", "a.epub", {"spine-epub"}, true, "First in the spine.", "ebooklib"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.helper) {
            home_.set_env("WIM_DAX_READER_PYTHON", test::kSystemPython);
            // no_helper() in an earlier case leaves the setting on a missing script. Clearing it
            // brings back the script from the resource folder.
            home_.unset_env("WIM_DAX_READER_EXTRACTOR");
        } else {
            no_helper();
        }
        fs::remove_all(reader_folder());
        const fs::path path = file(c.file);
        if (c.fixture.empty()) {
            write_file(path, c.text);
        } else {
            std::vector<std::string> arguments{c.fixture.front(), path.string()};
            arguments.insert(arguments.end(), c.fixture.begin() + 1, c.fixture.end());
            ASSERT_NO_FATAL_FAILURE(test::make_fixture(arguments));
        }
        // From here on the source holds the open file, so what happens to the path afterwards must
        // not matter.
        auto source = file_access::check_input_file(path.string(), kDocument);
        ASSERT_TRUE(source) << source.error();
        write_file(home_.root() / "swapped", "Swapped words, not a document of this kind.");
        // A rename swaps only the directory entry; the file opened before lives on through its
        // descriptor. A reader that opened the path again would meet the swapped words and fail
        // the text check below.
        fs::rename(home_.root() / "swapped", path);

        const auto got = read_reader_document(nullptr, std::move(*source));
        ASSERT_TRUE(got) << got.error();
        // A search, not a comparison, because some fixtures hold more text than the sentence named
        // in the case.
        EXPECT_NE(got->text.find(c.text), std::string::npos) << got->text;
        EXPECT_EQ(got->extraction_engine, c.engine);
        EXPECT_EQ(got->path, path.string()) << "named by the path the caller gave";
    }
}

}  // namespace
}  // namespace wim_dax::reader
