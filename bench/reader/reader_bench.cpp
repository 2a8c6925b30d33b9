// The Reader's hot paths: the XML text of a 20 MB DOCX body, a 5 MB text file read and shaped
// into a document, reopening an unchanged 1 MB document from its cache, the page view's word
// layout and a real page render, and listing a full library.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/text/words.h"
#include "reader/builtin_readers.h"
#include "reader/document_xml_text.h"
#include "reader/reader_extraction.h"
#include "reader/reader_library.h"
#include "reader/reader_library_commands.h"
#include "reader/reader_page_render.h"
#include "reader/reader_python_runtime.h"
#include "reader/reader_text.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace wim_dax::reader {
namespace {

// Gives 16 lower-case hex digits padded with zeros, so 255 becomes 00000000000000ff. The 17th
// character of the buffer is for the terminating null.
std::string fmt_id(int i) {
    char id[17];
    std::snprintf(id, sizeof(id), "%016x", i);
    return id;
}

// Paragraphs of a few runs each, as a word processor writes them, to `bytes`.
std::string docx_body(std::size_t bytes) {
    std::string xml = "<?xml version=\"1.0\"?><w:document><w:body>";
    // Two runs, one of them bold, with a named and a numeric entity, so that the extractor meets
    // split text and character references and not just plain letters.
    const std::string paragraph =
        "<w:p><w:pPr><w:pStyle w:val=\"Normal\"/></w:pPr><w:r><w:t>The quick brown fox "
        "jumps</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\"> over the lazy "
        "dog &amp; its friend&#8217;s cat.</w:t></w:r></w:p>";
    // Adds whole paragraphs only, so the body passes `bytes` by less than one paragraph, plus the
    // closing tags.
    while (xml.size() < bytes) {
        xml += paragraph;
    }
    return xml + "</w:body></w:document>";
}

// Lines of prose with a blank line every fifth line.
std::string prose(std::size_t bytes) {
    std::string text;
    for (int line = 0; text.size() < bytes; ++line) {
        text += (line % 5 == 4) ? "\n" : "A line of  prose\twith some words in it, read aloud.\n";
    }
    return text;
}

void BM_DocxXmlText20MB(benchmark::State& state) {
    // 20u << 20 is 20,971,520 bytes, built once before the loop so that only the extraction is
    // timed.
    const std::string xml = docx_body(20u << 20);
    for (auto _ : state) {
        auto text = extract_document_xml_text(xml, false);
        // A failed extraction ends the benchmark with its error, as it would otherwise be timed as
        // a very quick success.
        if (!text) {
            throw std::runtime_error(text.error());
        }
        benchmark::DoNotOptimize(text->size());
    }
}
BENCHMARK(BM_DocxXmlText20MB)->Unit(benchmark::kMillisecond);

// Each iteration takes the whole path from disk: read, normalise and cap, then sections, pages and
// word count, all three from the same capped text.
void BM_TextDocument5MB(benchmark::State& state) {
    test::TempHome home;
    const auto path = home.root() / "book.txt";
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // first read.
    std::ofstream(path) << prose(5'000'000);
    for (auto _ : state) {
        auto raw = read_text_document(path);
        if (!raw) {
            throw std::runtime_error(raw.error());
        }
        // Normalised first, so the cap applies to the cleaned text and not to the raw bytes.
        const std::string text = cap_reader_text(normalize_reader_text(*raw));
        benchmark::DoNotOptimize(split_reader_sections(text).size());
        benchmark::DoNotOptimize(build_reader_pages(text).size());
        benchmark::DoNotOptimize(text::word_count(text));
    }
}
BENCHMARK(BM_TextDocument5MB)->Unit(benchmark::kMillisecond);

void BM_CachedDocument1MB(benchmark::State& state) {
    test::TempHome home;
    // PATH and the extractor variable name places in the new home that nothing here creates, so
    // the benchmark does not depend on the tools of the machine it runs on.
    home.set_env("PATH", (home.root() / "no-bin").string());
    home.set_env("WIM_DAX_READER_EXTRACTOR", (home.root() / "none.py").string());
    const auto path = home.root() / "book.txt";
    std::ofstream(path) << prose(1'000'000);
    // The first read is done outside the loop, so that the timed reads reopen a file that was
    // already read and has not changed since.
    if (auto first = read_reader_document(nullptr, path.string()); !first) {
        throw std::runtime_error(first.error());
    }
    for (auto _ : state) {
        auto document = read_reader_document(nullptr, path.string());
        if (!document) {
            throw std::runtime_error(document.error());
        }
        benchmark::DoNotOptimize(document->text.size());
    }
}
BENCHMARK(BM_CachedDocument1MB)->Unit(benchmark::kMillisecond);

// A page of 200 blocks of 50 words each, in 5 lines of 10.
void BM_LayoutBlockWords200x50(benchmark::State& state) {
    ReaderDocumentPage page{.index = 0, .width = 612, .height = 792};
    for (std::size_t b = 0; b < 200; ++b) {
        std::string text;
        for (int w = 0; w < 50; ++w) {
            // Words 10, 20, 30, 40 and 50 end their line with a CR LF pair, the others with a
            // space.
            text += (w % 10 == 9) ? "word\r\n" : "word ";
        }
        // Blocks start 3.9 apart and are 3.5 high, so they never overlap. The last one, b = 199,
        // runs from 776.1 to 779.6 and still fits the page height of 792.
        const double top = static_cast<double>(b) * 3.9;
        page.blocks.push_back({.index = b,
                               .text = std::move(text),
                               .kind = "content",
                               .bbox = ReaderDocumentBbox{36, top, 576, top + 3.5}});
    }
    const std::vector<ReaderDocumentPage> pages{page};
    for (auto _ : state) {
        benchmark::DoNotOptimize(layout_block_words(pages, 0, 612, 792).size());
    }
}
BENCHMARK(BM_LayoutBlockWords200x50)->Unit(benchmark::kMicrosecond);

// Our page script on a one-page PDF at scale 2, made with Debian's fitz; needs
// WIM_DAX_RESOURCE_DIR set to the source tree.
void BM_RenderReaderPageScale2(benchmark::State& state) {
    // Read before the temporary home is made and set again afterwards, so the script lookup below
    // sees the caller's value. When it is not set, nothing is passed on.
    const char* resources = std::getenv("WIM_DAX_RESOURCE_DIR");
    test::TempHome home;
    if (resources != nullptr) {
        home.set_env("WIM_DAX_RESOURCE_DIR", resources);
    }
    const auto pdf = home.root() / "page.pdf";
    // With -c, Python puts "-c" in sys.argv[0], so the output path arrives as sys.argv[1]. The PDF
    // is made once, outside the timed loop.
    const auto made = test::run_process(
        {"/usr/bin/python3", "-c",
         "import fitz, sys\nd = fitz.open()\np = d.new_page(width=200, height=100)\n"
         "p.insert_text((20, 50), 'Hello world', fontsize=12)\nd.save(sys.argv[1])",
         pdf.string()});
    if (made.exit_code != 0) {
        throw std::runtime_error(made.output);
    }
    // Looked up once, so the loop times the renderer without the search for its script.
    const auto script = resolve_reader_script("reader_page.py");
    if (!script) {
        throw std::runtime_error(script.error());
    }
    for (auto _ : state) {
        auto page = run_reader_page_renderer("/usr/bin/python3", *script, pdf, 0, 2.0F);
        if (!page) {
            throw std::runtime_error(page.error());
        }
        benchmark::DoNotOptimize(page->words.size());
    }
}
BENCHMARK(BM_RenderReaderPageScale2)->Unit(benchmark::kMillisecond);

void BM_ListReaderDocuments200(benchmark::State& state) {
    test::TempHome home;
    std::vector<ReaderStoredDocument> entries;
    for (int i = 0; i < 200; ++i) {
        // Each record carries a thumbnail of about 2,000 characters, so the 200 entries hold some
        // 400 kB of image text besides their fields.
        entries.push_back({.id = fmt_id(i),
                           .path = "/home/user/Documents/book-" + std::to_string(i) + ".pdf",
                           .name = "book-" + std::to_string(i) + ".pdf",
                           .kind = ReaderDocumentKind::Pdf,
                           .size_bytes = 1'000'000,
                           .source_modified_ms = 1'700'000'000'000,
                           .word_count = 90'000,
                           .page_count = 300,
                           .section_count = 20,
                           .extraction_engine = "pymupdf",
                           .thumbnail_data_url = "data:image/png;base64," + std::string(2000, 'A'),
                           .imported_at_ms = 1'700'000'000'000,
                           .updated_at_ms = 1'700'000'000'000});
    }
    // list_reader_documents is given no path, so the library has to be written where it looks by
    // itself; the count check in the loop would show a mismatch.
    const auto data = home.data_dir() / "com.tavrolin.wimdax";
    if (auto written = write_reader_library(data / "reader", entries); !written) {
        throw std::runtime_error(written.error());
    }
    for (auto _ : state) {
        auto listed = list_reader_documents(nullptr);
        // An empty or partial list would be quicker to produce, so anything but the 200 entries
        // written above stops the run.
        if (!listed || listed->size() != 200) {
            throw std::runtime_error("the library did not list");
        }
        benchmark::DoNotOptimize(listed->size());
    }
}
BENCHMARK(BM_ListReaderDocuments200)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wim_dax::reader
