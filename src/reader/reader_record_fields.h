/*
 * Describes each Reader record once, as a static fields function that calls a visitor with a
 * FieldInfo and the matching member, one call after another in a fixed order. The record type is a
 * template parameter too, so one list can hand out the members of a const record to be read or of
 * a mutable one to be filled. The document kind has a list of names in place of members. The two
 * macros that shorten the calls are undefined at the end, so they do not reach the files that
 * include this one.
 */
#pragma once

// The boundary tables of the Reader documents, the cache envelope and the library; their JSON
// writers and strict readers are made from these.

#include <array>
#include <string_view>

#include "bindings/record_traits.h"
#include "bindings/type_table.h"
#include "reader/reader_document.h"
#include "reader/reader_page_render.h"

namespace wim_dax::bindings {

// Works only where the enclosing function calls its parameters f and r. The key is the member's
// own spelling, so renaming a C++ member renames its key as well: for x0 the visitor gets "x0"
// together with r.x0.
#define WIM_DAX_READER_FIELD(member, presence) f(FieldInfo{#member, presence}, r.member)
// A count of the machine's size. A nullable field is required only in the array form, so a
// missing key reads as null.
#define WIM_DAX_READER_COUNT(member) \
    f(FieldInfo{#member, Presence::Required, {}, "usize"}, r.member)

// The array's length is written out: a sixth name without a new length does not compile, while
// taking a name away and leaving the 5 puts an empty name at the end.
template <>
struct EnumNames<reader::ReaderDocumentKind> {
    static constexpr std::string_view name = "ReaderDocumentKind";
    static constexpr std::string_view module_path = "commands::reader";
    static constexpr RenameRule rename_all = RenameRule::SnakeCase;
    static constexpr std::array<std::string_view, 5> names{"pdf", "docx", "epub", "markdown",
                                                           "text"};
};

// All four edges are required, because a missing box is expressed one level up, by the block's
// nullable bbox, and not by leaving out single edges.
template <>
struct RecordTraits<reader::ReaderDocumentBbox> {
    static constexpr std::string_view name = "ReaderDocumentBbox";
    static constexpr std::string_view module_path = "commands::reader";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_READER_FIELD(x0, Presence::Required);
        WIM_DAX_READER_FIELD(y0, Presence::Required);
        WIM_DAX_READER_FIELD(x1, Presence::Required);
        WIM_DAX_READER_FIELD(y1, Presence::Required);
    }
};

template <>
struct RecordTraits<reader::ReaderDocumentBlock> {
    static constexpr std::string_view name = "ReaderDocumentBlock";
    static constexpr std::string_view module_path = "commands::reader";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_READER_COUNT(index);
        WIM_DAX_READER_FIELD(text, Presence::Required);
        WIM_DAX_READER_FIELD(kind, Presence::Required);
        // Nullable because text without a layout has no box: build_reader_pages fills only index,
        // text and kind of its blocks.
        WIM_DAX_READER_FIELD(bbox, Presence::RequiredInArray);
    }
};

template <>
struct RecordTraits<reader::ReaderDocumentPage> {
    static constexpr std::string_view name = "ReaderDocumentPage";
    static constexpr std::string_view module_path = "commands::reader";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_READER_COUNT(index);
        // Width and height are nullable for the same reason as a block's box: the single page that
        // build_reader_pages makes from plain text has no measurements.
        WIM_DAX_READER_FIELD(width, Presence::RequiredInArray);
        WIM_DAX_READER_FIELD(height, Presence::RequiredInArray);
        WIM_DAX_READER_FIELD(blocks, Presence::Required);
    }
};

// The title is not independent of the text: close_section takes it from the first non-empty line,
// so that line is found in both fields, shortened in the title when it is long.
template <>
struct RecordTraits<reader::ReaderDocumentSection> {
    static constexpr std::string_view name = "ReaderDocumentSection";
    static constexpr std::string_view module_path = "commands::reader";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_READER_COUNT(index);
        WIM_DAX_READER_FIELD(title, Presence::Required);
        WIM_DAX_READER_FIELD(text, Presence::Required);
    }
};

// The full form of a document, with its text, pages and sections. The cache envelope nests this
// whole table, so a field added, renamed or moved here changes the cache files as well as what the
// pages receive.
template <>
struct RecordTraits<reader::ReaderDocument> {
    static constexpr std::string_view name = "ReaderDocument";
    static constexpr std::string_view module_path = "commands::reader";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_READER_FIELD(id, Presence::Required);
        WIM_DAX_READER_FIELD(path, Presence::Required);
        WIM_DAX_READER_FIELD(name, Presence::Required);
        WIM_DAX_READER_FIELD(kind, Presence::Required);
        WIM_DAX_READER_FIELD(size_bytes, Presence::Required);
        WIM_DAX_READER_FIELD(source_modified_ms, Presence::RequiredInArray);
        WIM_DAX_READER_COUNT(word_count);
        // Stored beside the pages although it can be counted from them, so whoever builds a
        // document has to keep the two equal, as build_pdf_placeholder_document does by counting
        // after the pages are made.
        WIM_DAX_READER_COUNT(page_count);
        WIM_DAX_READER_FIELD(extraction_engine, Presence::Required);
        WIM_DAX_READER_FIELD(thumbnail_data_url, Presence::RequiredInArray);
        WIM_DAX_READER_FIELD(text, Presence::Required);
        WIM_DAX_READER_FIELD(pages, Presence::Required);
        WIM_DAX_READER_FIELD(sections, Presence::Required);
        // Last, and absent from the cache files written before it, which read as none.
        WIM_DAX_READER_FIELD(title, Presence::RequiredInArray);
    }
};

// The library's short form of a document: it has the counts, section_count among them, but not the
// text, pages or sections themselves, which keeps the store small however long the documents are.
// The import and update times exist only here.
template <>
struct RecordTraits<reader::ReaderStoredDocument> {
    static constexpr std::string_view name = "ReaderStoredDocument";
    static constexpr std::string_view module_path = "commands::reader";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_READER_FIELD(id, Presence::Required);
        WIM_DAX_READER_FIELD(path, Presence::Required);
        WIM_DAX_READER_FIELD(name, Presence::Required);
        WIM_DAX_READER_FIELD(kind, Presence::Required);
        WIM_DAX_READER_FIELD(size_bytes, Presence::Required);
        WIM_DAX_READER_FIELD(source_modified_ms, Presence::RequiredInArray);
        WIM_DAX_READER_COUNT(word_count);
        WIM_DAX_READER_COUNT(page_count);
        WIM_DAX_READER_COUNT(section_count);
        WIM_DAX_READER_FIELD(extraction_engine, Presence::Required);
        WIM_DAX_READER_FIELD(thumbnail_data_url, Presence::RequiredInArray);
        WIM_DAX_READER_FIELD(imported_at_ms, Presence::Required);
        WIM_DAX_READER_FIELD(updated_at_ms, Presence::Required);
    }
};

// Neither this record nor the cache envelope is registered in reader_type_tables, so the pages get
// no description of them.
template <>
struct RecordTraits<reader::ReaderLibraryStore> {
    static constexpr std::string_view name = "ReaderLibraryStore";
    static constexpr std::string_view module_path = "commands::reader";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_READER_FIELD(documents, Presence::Defaulted);
    }
};

// Repeats the source's path, size and modification time outside the document, so they can be
// compared with the file on disk without looking into the nested record.
template <>
struct RecordTraits<reader::ReaderDocumentCacheEnvelope> {
    static constexpr std::string_view name = "ReaderDocumentCacheEnvelope";
    static constexpr std::string_view module_path = "commands::reader";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_READER_FIELD(source_path, Presence::Required);
        WIM_DAX_READER_FIELD(source_size, Presence::Required);
        // Marked Defaulted, whereas the document's field of the same name is RequiredInArray; the
        // two are read under different rules, so a change to one does not carry over to the other.
        WIM_DAX_READER_FIELD(source_modified_ms, Presence::Defaulted);
        WIM_DAX_READER_FIELD(cached_at_ms, Presence::Required);
        WIM_DAX_READER_FIELD(document, Presence::Required);
    }
};

// The edges are flat members here, not a nested box as in a document block, and none is nullable:
// a rendered word has a place on its page.
template <>
struct RecordTraits<reader::ReaderRenderedWord> {
    static constexpr std::string_view name = "ReaderRenderedWord";
    static constexpr std::string_view module_path = "commands::reader";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_READER_FIELD(text, Presence::Required);
        WIM_DAX_READER_FIELD(x0, Presence::Required);
        WIM_DAX_READER_FIELD(y0, Presence::Required);
        WIM_DAX_READER_FIELD(x1, Presence::Required);
        WIM_DAX_READER_FIELD(y1, Presence::Required);
    }
};

template <>
struct RecordTraits<reader::ReaderRenderedPage> {
    static constexpr std::string_view name = "ReaderRenderedPage";
    static constexpr std::string_view module_path = "commands::reader";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_READER_COUNT(index);
        // Written without the macro because it carries a documentation text, so the key "width"
        // has to be kept equal to the member by hand. As an example of the shared space, a word
        // with x0 = 153 on a page 612 wide starts at 25% of the image's width at any scale.
        f(FieldInfo{"width", Presence::Required}.documented(
              "Page width/height in PDF points; word bboxes are in the same space, so\n"
              "the frontend overlays words as percentages independent of render scale."),
          r.width);
        WIM_DAX_READER_FIELD(height, Presence::Required);
        WIM_DAX_READER_FIELD(scale, Presence::Required);
        WIM_DAX_READER_FIELD(image_data_url, Presence::Required);
        WIM_DAX_READER_FIELD(words, Presence::Required);
    }
};

#undef WIM_DAX_READER_COUNT
#undef WIM_DAX_READER_FIELD

}  // namespace wim_dax::bindings
