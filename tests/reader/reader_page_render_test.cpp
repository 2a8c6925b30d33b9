// The page view: its checks before any file is read, the script's command line and output, the
// fallback word layout from cached blocks, and our page script on a real PDF.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "reader/reader_document_cache.h"
#include "reader/reader_page_render.h"
#include "reader/reader_python_runtime.h"
#include "reader_fixtures.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::reader {
namespace {

namespace fs = std::filesystem;
using wim_dax::test::read_file;
using wim_dax::test::write_file;

// Tests the page view at three levels: the whole job on a cached document, the word layout on
// hand-made pages, and the real page script on a PDF made during the run. The job tests share a
// fixture that stores a document and writes a shell script, which poses as interpreter and page
// script and prints whatever page.out holds. The job checks the request, runs that script and
// parses its JSON; if the reply has no words, it lays them out from the cached blocks. Tests
// change the reply by rewriting page.out before the next job.
constexpr double kInf = std::numeric_limits<double>::infinity();

// The bytes of a data URL's Base64 part, enough of them to read a PNG header.
std::string png_bytes(std::string_view url) {
    // A letter's position here is its six-bit value, so the order must stay. A character outside
    // the alphabet, such as padding, would give npos and set every bit.
    constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // 32 characters carry 32 * 6 / 8 = 24 bytes, just enough for the PNG signature, the IHDR
    // length and name, and the width and height at offsets 16 and 20.
    const auto data = url.substr(url.find(',') + 1, 32);
    std::string bytes;
    unsigned bits = 0;
    int count = 0;
    for (const char c : data) {
        // Older bits fall off the top, which loses nothing, as only the lowest `count` bits are
        // still wanted. The characters BA have the values 1 and 0, which make 64 in twelve bits;
        // shifting right by 4 gives the byte 4 and keeps four bits for the next one.
        bits = (bits << 6) | static_cast<unsigned>(kAlphabet.find(c));
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return bytes;
}

// Takes the highest byte first, as PNG stores its sizes: 00 00 01 90 gives 400. The caller must
// make sure that `at + 3` lies inside `bytes`.
std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // Without the cast a byte such as 0x90 would be sign-extended where char is signed and set
        // all the higher bits.
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

ReaderDocumentBlock block(std::string text, std::optional<ReaderDocumentBbox> box) {
    return {.index = 0, .text = std::move(text), .kind = "content", .bbox = box};
}

class ReaderPageRender : public testing::Test {
protected:
    fs::path folder() const { return home_.data_dir() / "com.tavrolin.wimdax/reader"; }

    // Caches a document of `kind` whose source is `source`, with one page of one block.
    void cache(const std::string& id, ReaderDocumentKind kind, const fs::path& source) {
        // Storing does not need the source file, so a test can cache a document whose file is
        // gone. The block spans the page's full width, and its text supplies the two fallback
        // words.
        ReaderDocument document{
            .id = id,
            .path = source.string(),
            .name = source.filename().string(),
            .kind = kind,
            .page_count = 1,
            .extraction_engine = "pymupdf",
            .text = "Hello world",
            .pages = {{.index = 0,
                       .width = 100,
                       .height = 50,
                       .blocks = {block("Hello world", ReaderDocumentBbox{0, 0, 100, 20})}}}};
        // A failed ASSERT leaves only this helper; the calling test still runs on.
        ASSERT_TRUE(store_reader_document(folder(), document, 1));
    }

    // A stand-in page script that records its argv and environment and prints `output`.
    void stand_in(const std::string& output) {
        // The script reads this file when it runs, so a later reply needs no new script.
        write_file(home_.root() / "page.out", output);
        // The first argument goes to `script` and is shifted away, so `argv` holds just the
        // options, one per line.
        const auto script = test::write_script(
            home_.root() / "page.sh",
            "echo \"$1\" > \"" + (home_.root() / "script").string() +
                "\"\nshift\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                (home_.root() / "argv").string() + "\"\necho \"$PYTHONUNBUFFERED\" > \"" +
                (home_.root() / "env").string() + "\"\ncat \"" +
                (home_.root() / "page.out").string() + "\"\n");
        // The stand-in is the interpreter; the script path is its first argument.
        home_.set_env("WIM_DAX_READER_PYTHON", script.string());
        home_.set_env("WIM_DAX_READER_PAGE", (home_.root() / "page.sh").string());
    }

    wim_dax::test::TempHome home_;
};

// The empty `words` list is what calls for the fallback layout, and the `+/=` would show any
// escaping of the image data on its way into the URL.
const std::string kPageOutput =
    R"({"index": 0, "width": 100, "height": 50, "scale": 2,
        "image": {"mime_type": "image/png", "base64": "iVBORw0K+/="}, "words": []})";

TEST_F(ReaderPageRender, IdsKindsAndSourcesAreCheckedInOrder) {
    const fs::path pdf = home_.root() / "a.pdf";
    write_file(pdf, "%PDF-1.4");
    // The script would answer each request, so the refusals below come from the job's own checks.
    stand_in(kPageOutput);
    const std::string mixed = "0123456789abcdefABCDEF0123456789";
    cache(mixed, ReaderDocumentKind::Pdf, pdf);
    EXPECT_TRUE(render_reader_page_job(mixed, 0, std::nullopt)) << "32 mixed-case digits";
    // No digits, one digit more than the 32 accepted above, and a character that is not
    // hexadecimal.
    for (const std::string bad : std::vector<std::string>{"", std::string(33, 'a'), "abc-def"}) {
        const auto page = render_reader_page_job(bad, 0, std::nullopt);
        ASSERT_FALSE(page) << bad;
        EXPECT_EQ(page.error(), "Invalid Reader document id.");
    }
    EXPECT_EQ(render_reader_page_job("ff", 0, std::nullopt).error(),
              "This document is no longer in the Reader library.");
    // The ids are well formed and the source exists, which leaves the kind as the sole reason to
    // refuse.
    const std::pair<const char*, ReaderDocumentKind> others[] = {
        {"d1", ReaderDocumentKind::Docx},
        {"d2", ReaderDocumentKind::Epub},
        {"d3", ReaderDocumentKind::Markdown},
        {"d4", ReaderDocumentKind::Text}};
    for (const auto& [id, kind] : others) {
        cache(id, kind, pdf);
        EXPECT_EQ(render_reader_page_job(id, 0, std::nullopt).error(),
                  "Page view is only available for PDF documents.")
            << id;
    }
    cache("e1", ReaderDocumentKind::Pdf, home_.root() / "moved.pdf");
    EXPECT_EQ(render_reader_page_job("e1", 0, std::nullopt).error(),
              "The original file is no longer available, so its pages can't be rendered.");
    // A missing source is reported, but the cached entry stays.
    EXPECT_TRUE(fs::exists(folder() / "documents/e1.json"));
}

TEST_F(ReaderPageRender, TheScriptsCommandLineAndOutput) {
    const fs::path pdf = home_.root() / "a.pdf";
    write_file(pdf, "%PDF-1.4");
    cache("aa", ReaderDocumentKind::Pdf, pdf);
    stand_in(kPageOutput);
    // Page 7 is beyond the one cached page and the reply says index 0, yet the job succeeds:
    // neither mismatch is an error. Each run overwrites `argv`, so it is read straight after the
    // job.
    const auto argv = [&](std::optional<float> scale) {
        EXPECT_TRUE(render_reader_page_job("aa", 7, scale));
        return read_file(home_.root() / "argv");
    };
    const std::string prefix = "--path\n" + pdf.string() + "\n--page\n7\n--scale\n";
    EXPECT_EQ(argv(std::nullopt), prefix + "2\n");
    EXPECT_EQ(argv(1.5F), prefix + "1.5\n");
    EXPECT_EQ(read_file(home_.root() / "env"), "1\n");
    // No exponent is used, and the digits are the short form rather than the exact stored value:
    // 3e10F is held as 30000001024 but prints as 30000000000.
    EXPECT_EQ(plain_float_text(1e-7F), "0.0000001");
    EXPECT_EQ(plain_float_text(3e10F), "30000000000");
    EXPECT_EQ(plain_float_text(0.25F), "0.25");

    // The image passes unchanged; empty words are laid out from the cached page 0.
    auto page = render_reader_page_job("aa", 0, std::nullopt);
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(page->image_data_url, "data:image/png;base64,iVBORw0K+/=");
    EXPECT_EQ(page->scale, 2.0F);
    ASSERT_EQ(page->words.size(), 2u);
    EXPECT_EQ(page->words[0].text, "Hello");
    // A page the cache does not have gives no fallback words.
    EXPECT_TRUE(render_reader_page_job("aa", 3, std::nullopt)->words.empty());

    // Words from the script win over the cached text. They are kept as sent, even with x1 = 2 and
    // y1 = 3 on a page of 1 by 1, and the unknown key `extra` is ignored.
    const std::string words =
        R"({"index": 0, "width": 1, "height": 1, "scale": 1,
            "image": {"mime_type": "image/jpeg", "base64": "x"},
            "words": [{"text": "Own", "x0": 0.5, "y0": 1, "x1": 2, "y1": 3, "extra": 1}]})";
    write_file(home_.root() / "page.out", words);
    page = render_reader_page_job("aa", 0, std::nullopt);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->words, (std::vector<ReaderRenderedWord>{{"Own", 0.5, 1, 2, 3}}));

    struct Refusal {
        std::string output;
        std::string mentions;
    };
    // Each output breaks the parse differently: a field left out, text after a complete object, a
    // negative index.
    const Refusal refusals[] = {
        {R"({"index": 0, "width": 1, "height": 1, "image": {"mime_type": "a", "base64": "b"},
             "words": []})",
         "missing field `scale`"},
        {kPageOutput + " x", "trailing characters"},
        {R"({"index": -1})", "line 1"},
    };
    for (const auto& refusal : refusals) {
        write_file(home_.root() / "page.out", refusal.output);
        const auto refused = render_reader_page_job("aa", 0, std::nullopt);
        ASSERT_FALSE(refused) << refusal.output;
        EXPECT_TRUE(refused.error().starts_with("Reader page renderer returned invalid JSON: "))
            << refused.error();
        EXPECT_NE(refused.error().find(refusal.mentions), std::string::npos) << refused.error();
        EXPECT_NE(refused.error().find("column"), std::string::npos) << refused.error();
    }
    // One byte over the cap. Blanks alone are not valid JSON either, so this message shows that
    // the size is judged before parsing.
    write_file(home_.root() / "page.out", std::string(kPageOutputCap + 1, ' '));
    EXPECT_EQ(render_reader_page_job("aa", 0, std::nullopt).error(),
              "This document produced too much data to open safely.");

    // A missing override falls back to the resource script.
    EXPECT_EQ(read_file(home_.root() / "script"), (home_.root() / "page.sh").string() + "\n");
    // An empty file will do, as the interpreter here is the shell script, which merely records the
    // path it is given.
    const fs::path resource = home_.root() / "res/resources/python/reader_page.py";
    write_file(resource, "");
    home_.set_env("WIM_DAX_RESOURCE_DIR", (home_.root() / "res").string());
    home_.set_env("WIM_DAX_READER_PAGE", (home_.root() / "missing.py").string());
    // The oversized reply is still in place and would fail the job, so it is replaced first.
    write_file(home_.root() / "page.out", kPageOutput);
    ASSERT_TRUE(render_reader_page_job("aa", 0, std::nullopt));
    EXPECT_EQ(read_file(home_.root() / "script"), resource.string() + "\n");
}

TEST(ReaderPageRenderLayout, TheWorkedExampleAndTheFallbackRules) {
    // Builds a document of one page, 100 by 50 unless a test drops the width. The numbers given to
    // the layout after the page index are the size reported for the rendered page.
    const auto page = [](std::vector<ReaderDocumentBlock> blocks,
                         std::optional<double> width = 100) {
        return std::vector<ReaderDocumentPage>{
            {.index = 0, .width = width, .height = 50, .blocks = std::move(blocks)}};
    };
    const ReaderDocumentBbox box{0, 0, 100, 20};
    // Eleven characters share a width of 100, so `Hello` ends at 5 * 100 / 11 and `world` starts
    // after the space at 6 * 100 / 11. Top and bottom are drawn in by 12% of the line height of
    // 20, which is 2.4.
    const auto hello = layout_block_words(page({block("Hello world", box)}), 0, 100, 50);
    ASSERT_EQ(hello.size(), 2u);
    EXPECT_EQ(hello[0].text, "Hello");
    EXPECT_DOUBLE_EQ(hello[0].x0, 0);
    EXPECT_DOUBLE_EQ(hello[0].x1, 500.0 / 11);
    EXPECT_DOUBLE_EQ(hello[0].y0, 2.4);
    EXPECT_DOUBLE_EQ(hello[0].y1, 17.6);
    EXPECT_EQ(hello[1].text, "world");
    EXPECT_DOUBLE_EQ(hello[1].x0, 600.0 / 11);
    EXPECT_DOUBLE_EQ(hello[1].x1, 100);
    EXPECT_DOUBLE_EQ(hello[1].y0, 2.4);
    EXPECT_DOUBLE_EQ(hello[1].y1, 17.6);

    // A box without width and a block without a box both give no words.
    EXPECT_TRUE(layout_block_words(page({block("a b", ReaderDocumentBbox{5, 0, 5, 20}),
                                         block("a b", std::nullopt)}),
                                   0, 100, 50)
                    .empty());
    // The blank line does not count, so two lines share the height of 20. Each is 10 high with an
    // inset of 1.2: 1.2 to 8.8 and 11.2 to 18.8.
    const auto lines =
        layout_block_words(page({block("x\r\n  \r\n  two words  \r\n", box)}), 0, 100, 50);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "x");
    EXPECT_DOUBLE_EQ(lines[0].y0, 1.2);
    EXPECT_DOUBLE_EQ(lines[0].y1, 8.8);
    EXPECT_EQ(lines[1].text, "two");
    EXPECT_DOUBLE_EQ(lines[1].y0, 11.2);
    EXPECT_DOUBLE_EQ(lines[2].y1, 18.8);
    EXPECT_TRUE(layout_block_words(page({block("a", box)}), 1, 100, 50).empty());

    // Clamping follows the reported width; a cached page without width keeps x as it is.
    const ReaderDocumentBbox wide{-10, 0, 300, 20};
    // Neither zero nor infinity can serve as a page width, so x is left to run from -10 to 300.
    for (const double width : {0.0, kInf}) {
        const auto words =
            layout_block_words(page({block("ab", wide)}, std::nullopt), 0, width, 50);
        ASSERT_EQ(words.size(), 1u);
        EXPECT_EQ(words[0].x0, -10) << width;
        EXPECT_EQ(words[0].x1, 300) << width;
    }
    const auto clamped = layout_block_words(page({block("ab", wide)}, std::nullopt), 0, 100, 50);
    EXPECT_EQ(clamped[0].x0, 0);
    EXPECT_EQ(clamped[0].x1, 100);
    // The page was cached at 100 by 50 and is reported as 200 by 100, so both axes double: 100
    // becomes 200 and the inset 2.4 becomes 4.8.
    const auto scaled = layout_block_words(page({block("ab", box)}), 0, 200, 100);
    EXPECT_EQ(scaled[0].x1, 200);
    EXPECT_DOUBLE_EQ(scaled[0].y0, 4.8);

    // A word that no longer fits before x1 is dropped: far from 0 the gap rounds up to x1.
    std::vector<ReaderDocumentBlock> far{block("a b", ReaderDocumentBbox{1e16, 0, 1e16 + 4, 20})};
    // Doubles just above 1e16 are 2 apart and each character is 4 / 3 wide. The end of `a` rounds
    // to 1e16 + 2, and the gap added to that rounds to 1e16 + 4, the right edge, which leaves `b`
    // no width.
    const auto fitted = layout_block_words(page(std::move(far), std::nullopt), 0, 0, 50);
    ASSERT_EQ(fitted.size(), 1u);
    EXPECT_EQ(fitted[0].text, "a");
}

TEST_F(ReaderPageRender, OurScriptRendersARealPdf) {
    const fs::path pdf = home_.root() / "page.pdf";
    // Needs the fitz module in the system Python.
    const auto made = wim_dax::test::run_process(
        {test::kSystemPython, "-c",
         "import fitz, sys\nd = fitz.open()\np = d.new_page(width=200, height=100)\n"
         "p.insert_text((20, 50), 'Hello world', fontsize=12)\nd.save(sys.argv[1])",
         pdf.string()});
    ASSERT_EQ(made.exit_code, 0) << made.output;
    home_.set_env("WIM_DAX_RESOURCE_DIR", wim_dax::test::build_path(READER_SOURCE_ROOT));
    home_.unset_env("WIM_DAX_READER_PAGE");
    const auto resolved = resolve_reader_script("reader_page.py");
    ASSERT_TRUE(resolved) << resolved.error();
    const fs::path script = *resolved;
    std::vector<std::vector<ReaderRenderedWord>> words;
    for (const float scale : {1.0F, 2.0F, 3.0F}) {
        auto page = run_reader_page_renderer(test::kSystemPython, script, pdf, 0, scale);
        ASSERT_TRUE(page) << page.error();
        // The size stays in page units at each scale; only the image grows.
        EXPECT_EQ(page->width, 200);
        EXPECT_EQ(page->height, 100);
        EXPECT_EQ(page->scale, scale);
        ASSERT_TRUE(page->image_data_url.starts_with("data:image/png;base64,iVBORw0KGgo"));
        ASSERT_EQ(page->words.size(), 2u);
        EXPECT_EQ(page->words[0].text, "Hello");
        EXPECT_EQ(page->words[1].text, "world");
        EXPECT_NEAR(page->words[0].x0, 20, 0.5);
        words.push_back(page->words);
        if (scale == 2.0F) {
            const std::string png = png_bytes(page->image_data_url);
            ASSERT_GE(png.size(), 24u);
            // At scale 2 the image has 200 * 2 by 100 * 2 pixels.
            EXPECT_EQ(big_endian(png, 16), 400u);
            EXPECT_EQ(big_endian(png, 20), 200u);
        }
    }
    // Compared exactly, since the word boxes must not depend on the scale.
    EXPECT_EQ(words[0], words[1]);
    EXPECT_EQ(words[0], words[2]);
    // Pages count from 0, so this file has just page 0. The script's own message comes back
    // without a prefix.
    const auto refused = run_reader_page_renderer(test::kSystemPython, script, pdf, 5, 2);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "page 5 is out of range (the document has 1)");
}

}  // namespace
}  // namespace wim_dax::reader
