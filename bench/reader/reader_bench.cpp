// The Reader's three hot paths: the XML text of a 20 MB DOCX body, a 5 MB text file read and
// shaped into a document, and reopening an unchanged 1 MB document from its cache.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "reader/builtin_readers.h"
#include "reader/document_xml_text.h"
#include "reader/reader_extraction.h"
#include "reader/reader_text.h"
#include "support/temp_home.h"

namespace wim_dax::reader {
namespace {

// Paragraphs of a few runs each, as a word processor writes them, to `bytes`.
std::string docx_body(std::size_t bytes) {
    std::string xml = "<?xml version=\"1.0\"?><w:document><w:body>";
    const std::string paragraph =
        "<w:p><w:pPr><w:pStyle w:val=\"Normal\"/></w:pPr><w:r><w:t>The quick brown fox "
        "jumps</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\"> over the lazy "
        "dog &amp; its friend&#8217;s cat.</w:t></w:r></w:p>";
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
    const std::string xml = docx_body(20u << 20);
    for (auto _ : state) {
        auto text = extract_document_xml_text(xml, false);
        if (!text) {
            throw std::runtime_error(text.error());
        }
        benchmark::DoNotOptimize(text->size());
    }
}
BENCHMARK(BM_DocxXmlText20MB)->Unit(benchmark::kMillisecond);

void BM_TextDocument5MB(benchmark::State& state) {
    test::TempHome home;
    const auto path = home.root() / "book.txt";
    std::ofstream(path) << prose(5'000'000);
    for (auto _ : state) {
        auto raw = read_text_document(path);
        if (!raw) {
            throw std::runtime_error(raw.error());
        }
        const std::string text = cap_reader_text(normalize_reader_text(*raw));
        benchmark::DoNotOptimize(split_reader_sections(text).size());
        benchmark::DoNotOptimize(build_reader_pages(text).size());
        benchmark::DoNotOptimize(count_reader_words(text));
    }
}
BENCHMARK(BM_TextDocument5MB)->Unit(benchmark::kMillisecond);

void BM_CachedDocument1MB(benchmark::State& state) {
    test::TempHome home;
    home.set_env("PATH", (home.root() / "no-bin").string());
    home.set_env("WIM_DAX_READER_EXTRACTOR", (home.root() / "none.py").string());
    const auto path = home.root() / "book.txt";
    std::ofstream(path) << prose(1'000'000);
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

}  // namespace
}  // namespace wim_dax::reader
