/*
 * Opens a document file and returns its text, pages and sections, from the cache where that is
 * still current. Otherwise a Python extractor script is tried first when both it and an
 * interpreter are found, and the built-in readers take over if it fails in a way that allows it.
 * Both routes normalize the text and share the code that derives word count, pages and sections.
 * The result is stored with the file's size and modification time, which the next open compares.
 * The JSON traits at the top describe the script's output.
 */
#include "reader/reader_extraction.h"

#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <span>

#include <fmt/format.h>

#include "bindings/json/json_reader.h"
#include "core/storage/storage_paths.h"
#include "platform/json/json_text_source.h"
#include "platform/log/log.h"
#include "platform/tasks/blocking_call.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "platform/text/words.h"
#include "reader/builtin_readers.h"
#include "reader/reader_document_cache.h"
#include "reader/reader_files.h"
#include "reader/reader_helper_runner.h"
#include "reader/reader_python_runtime.h"
#include "reader/reader_record_fields.h"
#include "reader/reader_text.h"

namespace wim_dax::bindings {

// Only a string "engine" and a string "title" are taken from the free-form meta object.
template <>
struct WiderReader<reader::PythonReaderMeta> {
    // Each member's value must be consumed exactly once, by `take_string` or `skip_value`, or the
    // source would stand at the wrong place for the next key. `peek` only looks.
    static json::ReadResult<void> read(json::JsonSource& source, reader::PythonReaderMeta& out) {
        if (auto object = json::expect_kind(source, json::JsonSource::Kind::Object, "a map");
            !object) {
            return object;
        }
        return json::for_each_member(source, [&](std::string key) -> json::ReadResult<void> {
            const auto kind = source.peek();
            if (!kind) {
                return std::unexpected(kind.error());
            }
            auto* field = key == "engine" ? &out.engine : key == "title" ? &out.title : nullptr;
            // A wanted key with another type is skipped like an unknown key: {"engine": 5,
            // "title": "A"} gives no engine and the title A, not an error.
            if (field == nullptr || *kind != json::JsonSource::Kind::String) {
                return source.skip_value();
            }
            auto value = source.take_string();
            if (!value) {
                return std::unexpected(value.error());
            }
            *field = std::move(*value);
            return {};
        });
    }
};

// Expects `f` and `r` in the enclosing function. The field name is the member's own spelling, so
// renaming a struct member also changes the name declared for the script's JSON.
#define WIM_DAX_PYTHON_FIELD(member, presence) f(FieldInfo{#member, presence}, r.member)

template <>
struct RecordTraits<reader::PythonReaderThumbnail> {
    static constexpr std::string_view name = "PythonReaderThumbnail";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_PYTHON_FIELD(mime_type, Presence::Required);
        WIM_DAX_PYTHON_FIELD(base64, Presence::Required);
    }
};

// A block has to carry its index and text; its kind and position on the page are optional extras.
template <>
struct RecordTraits<reader::PythonReaderBlock> {
    static constexpr std::string_view name = "PythonReaderBlock";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_PYTHON_FIELD(index, Presence::Required);
        WIM_DAX_PYTHON_FIELD(text, Presence::Required);
        WIM_DAX_PYTHON_FIELD(kind, Presence::Defaulted);
        WIM_DAX_PYTHON_FIELD(bbox, Presence::Defaulted);
    }
};

template <>
struct RecordTraits<reader::PythonReaderPage> {
    static constexpr std::string_view name = "PythonReaderPage";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_PYTHON_FIELD(index, Presence::Required);
        WIM_DAX_PYTHON_FIELD(width, Presence::Defaulted);
        WIM_DAX_PYTHON_FIELD(height, Presence::Defaulted);
        WIM_DAX_PYTHON_FIELD(blocks, Presence::Defaulted);
    }
};

// No member is required at this level, so the conversion below must cope with empty text and with
// an empty page list.
template <>
struct RecordTraits<reader::PythonReaderDocument> {
    static constexpr std::string_view name = "PythonReaderDocument";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_PYTHON_FIELD(meta, Presence::Defaulted);
        WIM_DAX_PYTHON_FIELD(thumbnail, Presence::Defaulted);
        WIM_DAX_PYTHON_FIELD(text, Presence::Defaulted);
        WIM_DAX_PYTHON_FIELD(pages, Presence::Defaulted);
    }
};

#undef WIM_DAX_PYTHON_FIELD

}  // namespace wim_dax::bindings

namespace wim_dax::reader {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTarget = "wim_dax::reader";
constexpr std::string_view kNoText = "No readable text was found in this document.";

// Changes only A to Z. Bytes of multi-byte UTF-8 characters lie outside that range and pass
// through, and the locale plays no part.
std::string ascii_lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// A path ending in a slash has an empty filename and so is shown as "Document", as is a name that
// is not valid UTF-8 and could not be written as text.
std::string display_name(const fs::path& source_path) {
    const std::string name = source_path.filename().native();
    if (name.empty() || name == "." || name == ".." || !text::is_valid_utf8(name)) {
        return "Document";
    }
    return name;
}

// Milliseconds since the epoch; none before it or past 64 bits.
std::optional<std::uint64_t> modified_ms(const struct stat& status) {
    const auto seconds = status.st_mtim.tv_sec;
    if (seconds < 0) {
        return std::nullopt;
    }
    const auto whole = static_cast<std::uint64_t>(seconds);
    // Taking off 999 first leaves room for the milliseconds added below. The largest value let
    // through is 18446744073709550 seconds; times 1000 plus 999 that is 18446744073709550999,
    // still under the maximum of 18446744073709551615.
    if (whole > (std::numeric_limits<std::uint64_t>::max() - 999) / 1000) {
        return std::nullopt;
    }
    // Nanoseconds are cut, not rounded: 1700000000 s and 250900000 ns give 1700000000250.
    return whole * 1000 + static_cast<std::uint64_t>(status.st_mtim.tv_nsec) / 1'000'000;
}

// What the extractor script imports to read a kind; Markdown and text need only Python itself.
std::span<const std::string_view> extractor_modules(ReaderDocumentKind kind) {
    // Static, because the returned span only points at the array and must stay valid after the
    // function returns.
    static constexpr std::string_view kPdf[] = {"fitz"};
    static constexpr std::string_view kDocx[] = {"docx"};
    static constexpr std::string_view kEpub[] = {"ebooklib"};
    switch (kind) {
        case ReaderDocumentKind::Pdf:
            return kPdf;
        case ReaderDocumentKind::Docx:
            return kDocx;
        case ReaderDocumentKind::Epub:
            return kEpub;
        case ReaderDocumentKind::Markdown:
        case ReaderDocumentKind::Text:
            break;
    }
    return {};
}

// These names must match the engines given to documents by the built-in readers below, since a
// cached document under one of them is extracted again once the helper is available.
// "pymupdf-empty" is not among them: there the helper itself found no text, and running it again
// on an unchanged file would gain nothing.
bool is_fallback_engine(std::string_view engine) {
    return engine == "native-fallback" || engine == "pdf-placeholder";
}

// The texts of a document's chapters, each opened by a block of kind "chapter" (the first block
// of a book part); none when no block opens one.
std::vector<std::string> chapter_texts(const std::vector<ReaderDocumentPage>& pages) {
    std::vector<std::string> chapters;
    bool marked = false;
    for (const auto& page : pages) {
        for (const auto& block : page.blocks) {
            // The very first block opens a text whatever its kind, so that text before the first
            // chapter is not lost. Blocks content "a", chapter "b", content "c" give "a" and
            // "b\n\nc"; without any "chapter" block the whole result is dropped at the end.
            if (block.kind == "chapter" || chapters.empty()) {
                marked = marked || block.kind == "chapter";
                chapters.emplace_back();
            } else {
                chapters.back() += "\n\n";
            }
            chapters.back() += block.text;
        }
    }
    return marked ? chapters : std::vector<std::string>{};
}

// The document of a text, with everything derived from it; a book's chapters open sections.
ReaderDocument document_of_text(std::string id, const fs::path& source_path, std::uint64_t size,
                                std::optional<std::uint64_t> modified, std::string name,
                                ReaderDocumentKind kind, std::string text,
                                std::vector<ReaderDocumentPage> pages, std::string engine) {
    // Has to run before `pages` is moved into the document below. The chapters are copies of the
    // block texts, so they survive that move.
    const auto chapters = chapter_texts(pages);
    ReaderDocument document{.id = std::move(id),
                            .path = path_text(source_path),
                            .name = std::move(name),
                            .kind = kind,
                            .size_bytes = size,
                            .source_modified_ms = modified,
                            .word_count = text::word_count(text),
                            .extraction_engine = std::move(engine),
                            .pages = std::move(pages),
                            .sections = chapters.empty() ? split_reader_sections(text)
                                                         : split_chapter_sections(chapters)};
    // Counts and sections are taken while `text` and `pages` are still whole. The page count
    // therefore comes from the document's own list, and `text` is moved in last because the
    // initializer above still reads it.
    document.page_count = document.pages.size();
    document.text = std::move(text);
    return document;
}

// Filled in two steps: id, path and source at once, as a cache lookup needs no more than the id,
// and the rest only after the file has been examined.
struct SourceFacts {
    std::string id;
    fs::path path;
    file_access::FileSource source;  // what the readers read
    std::uint64_t size = 0;
    std::optional<std::uint64_t> modified;
    std::string name;
    ReaderDocumentKind kind = ReaderDocumentKind::Text;
};

// Without a data folder the document is returned unsaved. With one, a failed write fails the whole
// open, even though the text was extracted. `size` becomes the source size that later opens
// compare.
std::expected<ReaderDocument, std::string> stored(const std::optional<fs::path>& folder,
                                                  ReaderDocument document, std::uint64_t size) {
    if (folder) {
        if (auto written = store_reader_document(*folder, document, size); !written) {
            return std::unexpected(written.error());
        }
    }
    return document;
}

ReaderDocument placeholder(const SourceFacts& facts, std::string engine) {
    return build_pdf_placeholder_document(facts.id, facts.path, facts.size, facts.modified,
                                          facts.name, std::move(engine));
}

// A package holding more XML than the built-in readers read is left to them, so that its answer
// keeps to their limit whichever reader would have opened it.
bool within_built_in_limits(const SourceFacts& facts) {
    switch (facts.kind) {
        case ReaderDocumentKind::Docx:
            return !docx_xml_over_limit(facts.source);
        case ReaderDocumentKind::Epub:
            return !epub_xml_over_limit(facts.source);
        // PDF, Markdown and text are not packages of XML, so this limit never keeps them from the
        // helper.
        default:
            return true;
    }
}

// None when the helper failed in a way that leaves the built-in readers to try.
std::optional<std::expected<ReaderDocument, std::string>> extract_with_helper(
    const SourceFacts& facts, const fs::path& python, const fs::path& extractor) {
    // A checked file reaches the helper as its standard input; its kind comes from the name.
    std::vector<std::string> arguments{extractor.string(), "--path",
                                       facts.source.child_read_path()};
    if (facts.source.fd() >= 0) {
        arguments.insert(arguments.end(), {"--name", facts.path.string()});
    }
    // Held to the poppler helper's address space, and to its own time in processor time too.
    auto output = run_reader_helper({.program = python,
                                     .arguments = std::move(arguments),
                                     .environment = {{"PYTHONUNBUFFERED", "1"}},
                                     .stdin_fd = facts.source.fd(),
                                     .address_space_limit = kHelperAddressSpaceLimit,
                                     .cpu_time_limit = kHelperTimeLimitSeconds},
                                    kHelperTimeLimitSeconds, kHelperOutputCap);
    if (!output) {
        // Two kinds of failure: a fatal one becomes the user's answer, wrapped in the optional, so
        // the built-in readers are not tried. Others return none and are only logged.
        if (output.error().fatal) {
            return std::unexpected(output.error().message);
        }
        log::info(kLogTarget, "Reader helper failed, using the built-in readers: {}",
                  output.error().message);
        return std::nullopt;
    }
    // Output that does not decode counts as a helper that failed, not as a bad document, so the
    // built-in readers still get their turn.
    auto decoded = decode_python_reader_document(*output);
    if (!decoded) {
        log::info(kLogTarget, "Reader extractor returned invalid JSON: {}", decoded.error());
        return std::nullopt;
    }
    return reader_document_from_python(facts.id, facts.path, facts.size, facts.modified, facts.name,
                                       facts.kind, std::move(*decoded));
}

// A book read by the built-in reader: its content documents are its chapters, each opened by a
// block of kind "chapter" as the extractor marks them.
std::expected<ReaderDocument, std::string> book_built_in(const SourceFacts& facts) {
    auto book = read_epub_book(facts.source);
    if (!book) {
        return std::unexpected(book.error());
    }
    std::string text;
    ReaderDocumentPage page;
    for (const auto& chapter : book->chapters) {
        auto pages = build_reader_pages(normalize_reader_text(chapter));
        // A chapter without readable text, such as one holding only a picture, adds no block and
        // so opens no section.
        if (pages.empty()) {
            continue;
        }
        for (auto& block : pages[0].blocks) {
            // The kind depends on the index within the chapter, so it must be set before the next
            // line replaces that index with the one within the book. Two chapters of two and three
            // blocks end up numbered 0 to 4, with "chapter" at 0 and 2.
            block.kind = block.index == 0 ? "chapter" : "content";
            block.index = page.blocks.size();
            // The same separator `chapter_texts` puts between blocks, so the book's text and its
            // sections agree.
            text += text.empty() ? "" : "\n\n";
            text += block.text;
            page.blocks.push_back(std::move(block));
        }
    }
    if (text.empty()) {
        return std::unexpected(std::string(kNoText));
    }
    std::vector<ReaderDocumentPage> pages;
    pages.push_back(std::move(page));
    auto document =
        document_of_text(facts.id, facts.path, facts.size, facts.modified, facts.name, facts.kind,
                         std::move(text), std::move(pages), "native-fallback");
    document.title = std::move(book->title);
    return document;
}

// The helper's own sentences stand; poppler's complaint is told as what it is about.
std::string pdf_refusal(const std::string& error) {
    // An example of the other case: "the document is locked by a password" becomes "This PDF could
    // not be read: the document is locked by a password."
    if (error.starts_with("This ") || error.starts_with("Failed to ")) {
        return error;
    }
    return fmt::format("This PDF could not be read: {}.", error);
}

// Reads the file without Python. Books return early because they bring their own chapters; the
// other kinds yield one string that is normalized, capped and then split into pages.
std::expected<ReaderDocument, std::string> extract_built_in(const SourceFacts& facts) {
    std::expected<std::string, std::string> text;
    switch (facts.kind) {
        case ReaderDocumentKind::Markdown:
        case ReaderDocumentKind::Text:
            text = read_text_document(facts.source);
            break;
        case ReaderDocumentKind::Docx:
            text = read_docx_text(facts.source);
            break;
        case ReaderDocumentKind::Epub:
            return book_built_in(facts);
        case ReaderDocumentKind::Pdf:
            text = read_pdf_text(facts.source);
            if (!text) {
                return std::unexpected(pdf_refusal(text.error()));
            }
            // The page's line breaks are where the printed line ended, not the text's.
            *text = join_wrapped_lines(normalize_reader_text(*text));
            break;
    }
    if (!text) {
        return std::unexpected(text.error());
    }
    // Normalized before capping, so the cap is spent on text that is kept and not on surplus
    // characters that normalizing takes out.
    std::string normalized = cap_reader_text(normalize_reader_text(*text));
    if (normalized.empty()) {
        // A PDF without text, such as a scan, still opens as a placeholder; for other kinds an
        // empty text is an error.
        if (facts.kind == ReaderDocumentKind::Pdf) {
            return placeholder(facts, "pdf-placeholder");
        }
        return std::unexpected(std::string(kNoText));
    }
    auto pages = build_reader_pages(normalized);
    return document_of_text(facts.id, facts.path, facts.size, facts.modified, facts.name,
                            facts.kind, std::move(normalized), std::move(pages), "native-fallback");
}

}  // namespace

// A 64-bit FNV-1a hash of the path, written as 16 hex digits with leading zeros. It depends on the
// path alone: an edited file keeps its id and replaces its cache file, while a moved file gets a
// new one. Changing the hash would orphan the stored documents.
std::string reader_document_id(const fs::path& source_path) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const unsigned char byte : text::utf8_lossy(source_path.native())) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    return fmt::format("{:016x}", hash);
}

std::expected<ReaderDocumentKind, std::string> reader_document_kind(const fs::path& source_path) {
    const std::string name = source_path.filename().native();
    const auto dot = name.rfind('.');
    // A name that starts with its only dot, such as ".pdf", has no extension. Otherwise the last
    // dot counts: "notes.old.MD" is Markdown and "book.epub.zip" is refused as ".zip".
    if (dot == std::string::npos || dot == 0 || name == ".." ||
        !text::is_valid_utf8(name.substr(dot + 1))) {
        return std::unexpected(std::string("Unsupported Reader file without an extension."));
    }
    const std::string extension = ascii_lower(name.substr(dot + 1));
    if (extension == "pdf") {
        return ReaderDocumentKind::Pdf;
    }
    if (extension == "docx") {
        return ReaderDocumentKind::Docx;
    }
    if (extension == "epub") {
        return ReaderDocumentKind::Epub;
    }
    if (extension == "md" || extension == "markdown") {
        return ReaderDocumentKind::Markdown;
    }
    if (extension == "txt" || extension == "text") {
        return ReaderDocumentKind::Text;
    }
    return std::unexpected(fmt::format(
        "Unsupported Reader file type '.{}'. Use PDF, DOCX, EPUB, TXT, or MD.", extension));
}

// A set variable is binding: if it does not name a file the answer is none, without falling back
// to the bundled script. Only an unset variable, or one that is not valid UTF-8, leads to the
// resource.
std::optional<fs::path> resolve_reader_extractor() {
    const char* value = std::getenv("WIM_DAX_READER_EXTRACTOR");
    if (value != nullptr && text::is_valid_utf8(value)) {
        if (auto path = env_file_path("WIM_DAX_READER_EXTRACTOR")) {
            return path;
        }
        log::debug(kLogTarget, "WIM_DAX_READER_EXTRACTOR does not point to a file: {}", value);
        return std::nullopt;
    }
    auto resource = core::resolve_resource_path("resources/python/reader_extract.py");
    if (!resource) {
        log::debug(kLogTarget, "Failed to resolve Reader extractor: {}", resource.error());
        return std::nullopt;
    }
    return *resource;
}

std::expected<PythonReaderDocument, std::string> decode_python_reader_document(
    std::string_view output) {
    json::JsonTextSource source(output);
    auto document = bindings::read_json<PythonReaderDocument>(source);
    if (!document) {
        return std::unexpected(document.error());
    }
    // Anything after the JSON value makes the output invalid, for instance text the script printed
    // after its result.
    if (auto rest = source.finish(); !rest) {
        return std::unexpected(rest.error());
    }
    return document;
}

std::optional<std::string> python_thumbnail_data_url(
    const std::optional<PythonReaderThumbnail>& thumbnail) {
    if (!thumbnail) {
        return std::nullopt;
    }
    const auto mime = text::trim(thumbnail->mime_type);
    const auto data = text::trim(thumbnail->base64);
    // Both parts are needed. "image/png" and "AAAA" give "data:image/png;base64,AAAA"; if either
    // is blank after trimming there is no thumbnail.
    if (mime.empty() || data.empty()) {
        return std::nullopt;
    }
    return fmt::format("data:{};base64,{}", mime, data);
}

// Turns the script's output into a document, cleaning it the same way as the built-in route. An
// empty text is an error except for a PDF, which becomes a placeholder that can still show the
// thumbnail.
std::expected<ReaderDocument, std::string> reader_document_from_python(
    std::string id, const fs::path& source_path, std::uint64_t size,
    std::optional<std::uint64_t> modified, std::string name, ReaderDocumentKind kind,
    PythonReaderDocument python) {
    std::string text = normalize_reader_text(python.text);
    if (text.empty()) {
        if (kind != ReaderDocumentKind::Pdf) {
            return std::unexpected(std::string(kNoText));
        }
        auto document = build_pdf_placeholder_document(
            std::move(id), source_path, size, modified, std::move(name),
            python.meta.engine.value_or("pymupdf-empty"));
        document.thumbnail_data_url = python_thumbnail_data_url(python.thumbnail);
        return document;
    }
    std::vector<ReaderDocumentPage> pages;
    pages.reserve(python.pages.size());
    for (auto& page : python.pages) {
        // A page is kept even when all its blocks turn out empty, so three pages with a blank one
        // in the middle still count as three.
        ReaderDocumentPage kept{.index = page.index, .width = page.width, .height = page.height};
        for (auto& block : page.blocks) {
            std::string block_text = normalize_reader_text(block.text);
            if (block_text.empty()) {
                continue;
            }
            kept.blocks.push_back({.index = block.index,
                                   .text = std::move(block_text),
                                   .kind = std::move(block.kind),
                                   .bbox = block.bbox});
        }
        pages.push_back(std::move(kept));
    }
    // The script may give text without pages; they are then made from the text, as for the
    // built-in readers.
    if (pages.empty()) {
        pages = build_reader_pages(text);
    }
    auto document =
        document_of_text(std::move(id), source_path, size, modified, std::move(name), kind,
                         std::move(text), std::move(pages), python.meta.engine.value_or("python"));
    document.thumbnail_data_url = python_thumbnail_data_url(python.thumbnail);
    document.title = book_title(python.meta.title.value_or(""));
    return document;
}

// The steps go from cheap to costly: find the tools, look at the file, try the cache, check size
// and header, and only then extract. Each refusal returns at once and stores nothing.
std::expected<ReaderDocument, std::string> extract_reader_document(
    const file_access::FileSource& source) {
    const fs::path source_path = source.path();
    // Where the file is examined: through a checked descriptor, never the path again.
    const fs::path reached = source.read_path();
    const auto extractor = resolve_reader_extractor();
    // A missing runtime is only logged, since another Python or the built-in readers may still do
    // the work.
    const auto runtime = ensure_reader_runtime();
    if (!runtime) {
        log::debug(kLogTarget, "Reader runtime unavailable: {}", runtime.error());
    }
    std::optional<fs::path> folder;
    // Without a data folder `folder` stays empty, and both the cache lookups and the storing are
    // skipped.
    if (auto data = core::app_data_dir()) {
        folder = *data / "reader";
    }
    SourceFacts facts{.id = reader_document_id(source_path), .path = source_path, .source = source};

    // If the source is gone, the cached copy is returned without comparing size or time, as there
    // is nothing to compare with. If there is no copy either, the checks below give the reason.
    if (!names_regular_file(reached)) {
        if (folder) {
            if (auto cached = load_cached_reader_document(*folder, facts.id)) {
                return std::move(cached->document);
            }
        }
    }
    // A path that cannot be examined (a missing file among them) says so; something that is
    // there but no regular file is not readable.
    struct stat status {};
    if (::stat(reached.c_str(), &status) != 0) {
        return std::unexpected(fmt::format("Failed to inspect '{}': {}", path_text(source_path),
                                           std::strerror(errno)));
    }
    if (!S_ISREG(status.st_mode)) {
        return std::unexpected(fmt::format("'{}' is not a readable file.", path_text(source_path)));
    }
    facts.name = display_name(source_path);
    auto kind = reader_document_kind(source_path);
    if (!kind) {
        return std::unexpected(kind.error());
    }
    facts.kind = *kind;
    facts.size = static_cast<std::uint64_t>(status.st_size);
    facts.modified = modified_ms(status);

    // The prepared runtime is preferred. Otherwise a Python is sought that has the modules for
    // this kind, which is why the kind has to be known first.
    const auto python =
        runtime ? std::optional(*runtime) : find_reader_python_with(extractor_modules(facts.kind));
    const bool helper_available = extractor && python;
    if (folder) {
        auto cached = load_cached_reader_document(*folder, facts.id);
        // Size and time must both match; two absent times count as equal. A copy made by a
        // fallback reader is passed over when the helper is available now, so that a document
        // first opened without Python gets the better extraction later.
        if (cached && cached->source_size == facts.size &&
            cached->source_modified_ms == facts.modified &&
            !(helper_available && is_fallback_engine(cached->document.extraction_engine))) {
            return std::move(cached->document);
        }
    }
    // The size and header checks guard extraction only, so a current cached copy has already been
    // returned above. The size is shown in units of 1048576 bytes: 157286400 bytes read as 150 MB.
    if (facts.size > kReaderFileLimit) {
        const double megabytes = std::nearbyint(static_cast<double>(facts.size) / 1048576.0);
        return std::unexpected(
            fmt::format("This document is too large to open ({:.0f} MB). The limit is {} MB.",
                        megabytes, kReaderFileLimit >> 20));
    }
    // Done before either route, so a file that is not a PDF gets the same answer whether or not
    // the helper is there.
    if (facts.kind == ReaderDocumentKind::Pdf && !has_pdf_header(facts.source)) {
        return std::unexpected(std::string(kNotAPdf));
    }
    if (helper_available && within_built_in_limits(facts)) {
        // Three outcomes: none falls through to the built-in readers, an error ends the open, and
        // a document is stored and returned.
        if (auto helped = extract_with_helper(facts, *python, *extractor)) {
            if (!*helped) {
                return std::unexpected(helped->error());
            }
            return stored(folder, std::move(**helped), facts.size);
        }
    }
    auto built = extract_built_in(facts);
    if (!built) {
        return built;
    }
    return stored(folder, std::move(*built), facts.size);
}

// Runs the extraction as a blocking call on the given runtime. The source is moved into the
// closure, so the work does not depend on the caller's copy. There are two layers of error: the
// outer one means the task itself failed and gets a prefix, the inner one is the extraction's own
// message and passes unchanged.
std::expected<ReaderDocument, std::string> read_reader_document(tasks::TaskRuntime* runtime,
                                                                file_access::FileSource source) {
    auto outcome = tasks::run_blocking(
        runtime, [source = std::move(source)] { return extract_reader_document(source); });
    if (!outcome) {
        return std::unexpected("Reader document task failed: " + outcome.error());
    }
    return std::move(*outcome);
}

}  // namespace wim_dax::reader
