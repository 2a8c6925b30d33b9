/*
 * Plain value types for a document after extraction, for its entry in the library list and for its
 * cache file. A document holds its text three ways: whole, as pages of blocks, and as titled
 * sections. The library entry repeats the descriptive fields but replaces the bulk with counts,
 * and the cache envelope wraps the full document with facts about the source file.
 */
#pragma once

// The extracted form of an imported document and its library entry.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wim_dax::reader {

enum class ReaderDocumentKind { Pdf, Docx, Epub, Markdown, Text };

struct ReaderDocumentBbox {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    bool operator==(const ReaderDocumentBbox&) const = default;
};

// `index` is stored, not implied by position: blocks without text are dropped when a helper's
// pages are converted, so the numbers can have gaps.
struct ReaderDocumentBlock {
    std::size_t index = 0;
    std::string text;
    std::string kind;
    std::optional<ReaderDocumentBbox> bbox;
    bool operator==(const ReaderDocumentBlock&) const = default;
};

struct ReaderDocumentPage {
    std::size_t index = 0;
    std::optional<double> width;
    std::optional<double> height;
    std::vector<ReaderDocumentBlock> blocks;
    bool operator==(const ReaderDocumentPage&) const = default;
};

struct ReaderDocumentSection {
    std::size_t index = 0;
    std::string title;
    std::string text;
    bool operator==(const ReaderDocumentSection&) const = default;
};

struct ReaderDocument {
    std::string id;
    std::string path;
    std::string name;
    ReaderDocumentKind kind = ReaderDocumentKind::Text;
    std::uint64_t size_bytes = 0;
    std::optional<std::uint64_t> source_modified_ms;
    std::size_t word_count = 0;
    // Set from `pages.size()` when the document is built from text; it has to be kept in step if
    // the pages change.
    std::size_t page_count = 0;
    std::string extraction_engine;
    std::optional<std::string> thumbnail_data_url;
    std::string text;
    std::vector<ReaderDocumentPage> pages;
    std::vector<ReaderDocumentSection> sections;
    // The title the file's own metadata gives (an EPUB's dc:title); none where it gives none.
    std::optional<std::string> title;
    bool operator==(const ReaderDocument&) const = default;
};

// One entry of the library: what a document list shows without opening the document.
struct ReaderStoredDocument {
    std::string id;
    std::string path;
    std::string name;
    ReaderDocumentKind kind = ReaderDocumentKind::Text;
    std::uint64_t size_bytes = 0;
    std::optional<std::uint64_t> source_modified_ms;
    std::size_t word_count = 0;
    std::size_t page_count = 0;
    std::size_t section_count = 0;
    std::string extraction_engine;
    std::optional<std::string> thumbnail_data_url;
    // Kept when the same id is stored again, while `updated_at_ms` moves to the time of that
    // store.
    std::uint64_t imported_at_ms = 0;
    std::uint64_t updated_at_ms = 0;
    bool operator==(const ReaderStoredDocument&) const = default;
};

struct ReaderLibraryStore {
    std::vector<ReaderStoredDocument> documents;
};

// The content of a document's cache file.
struct ReaderDocumentCacheEnvelope {
    std::string source_path;
    // Compared with the file's present size and modification time to decide whether the cached
    // document still stands.
    std::uint64_t source_size = 0;
    std::optional<std::uint64_t> source_modified_ms;
    std::uint64_t cached_at_ms = 0;
    ReaderDocument document;
};

}  // namespace wim_dax::reader
