/*
 * Stores an extracted document as an indented JSON file and records it in the library list, and
 * reads such a file back. Storing writes the cache file first and then rewrites the library under
 * the library mutex, with one timestamp for both. Loading checks only that the file decodes;
 * whether it still matches the source is for the caller to decide from the envelope.
 */
#include "reader/reader_document_cache.h"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "bindings/json/json_reader.h"
#include "bindings/json/json_writer.h"
#include "platform/json/json_text_source.h"
#include "platform/kv_store/file_write.h"
#include "platform/log/log.h"
#include "reader/reader_files.h"
#include "reader/reader_library.h"
#include "reader/reader_record_fields.h"

namespace wim_dax::reader {
namespace {

namespace fs = std::filesystem;

// Limits the entries in the library list. The cache files of entries that fall off the end are not
// removed by the trimming here.
constexpr std::size_t kLibraryLimit = 200;
constexpr std::string_view kLogTarget = "wim_dax::reader";

// A clock set before 1970 gives 0; casting the negative count directly would wrap to an enormous
// time.
std::uint64_t now_ms() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// The two times stay 0 here, because only the caller knows whether the document was in the library
// before.
ReaderStoredDocument library_entry(const ReaderDocument& document) {
    return {.id = document.id,
            .path = document.path,
            .name = document.name,
            .kind = document.kind,
            .size_bytes = document.size_bytes,
            .source_modified_ms = document.source_modified_ms,
            .word_count = document.word_count,
            .page_count = document.page_count,
            .section_count = document.sections.size(),
            .extraction_engine = document.extraction_engine,
            .thumbnail_data_url = document.thumbnail_data_url};
}

// The library's entries; one that exists but does not read is kept aside and the store goes
// on from an empty list, so that a damaged file cannot stop every later open.
std::vector<ReaderStoredDocument> current_entries(const fs::path& reader_folder) {
    auto library = read_reader_library(reader_folder);
    if (library) {
        return std::move(library->documents);
    }
    const fs::path path = reader_folder / "library.json";
    // The copy has to be made before returning, since the caller goes on to write a new library.
    // If the copy fails the store still proceeds, and the log line then carries the reason in
    // place of a file name.
    auto kept = kv_store::keep_timestamped_copy(path, "unreadable");
    log::warn(kLogTarget, "{}; kept the file as {} and started an empty library", library.error(),
              kept ? kept->string() : "nothing (" + kept.error() + ")");
    return {};
}

// Puts the document at the head of the library, replacing an entry with the same id. A document
// imported at 100 and stored again at 500 ends with imported 100 and updated 500.
std::expected<void, std::string> update_library(const fs::path& reader_folder,
                                                const ReaderDocument& document, std::uint64_t now) {
    // Held from the read to the write, so that two documents stored at once cannot each write back
    // a list that lacks the other.
    std::lock_guard lock(reader_library_mutex());
    auto entries = current_entries(reader_folder);
    const auto existing = std::ranges::find(entries, document.id, &ReaderStoredDocument::id);
    // Read the old import time before the erase below, which invalidates `existing`.
    const std::uint64_t imported = existing != entries.end() ? existing->imported_at_ms : now;
    std::erase_if(entries, [&](const auto& entry) { return entry.id == document.id; });
    auto entry = library_entry(document);
    entry.imported_at_ms = imported;
    entry.updated_at_ms = now;
    entries.insert(entries.begin(), std::move(entry));
    // Newest first. The sort is stable and the new entry was inserted at the front, so it stays
    // ahead of others updated in the same millisecond.
    std::ranges::stable_sort(entries, std::greater<>{}, &ReaderStoredDocument::updated_at_ms);
    if (entries.size() > kLibraryLimit) {
        entries.resize(kLibraryLimit);
    }
    return write_reader_library(reader_folder, entries);
}

}  // namespace

// Both encoders use the same form and layout, so a document printed alone has the shape it has
// inside its cache file.
std::expected<std::string, std::string> encode_reader_document_cache(
    const ReaderDocumentCacheEnvelope& envelope) {
    return bindings::write_json_text(envelope, bindings::JsonForm::Declared,
                                     bindings::JsonLayout::Indented);
}

std::expected<std::string, std::string> encode_reader_document(const ReaderDocument& document) {
    return bindings::write_json_text(document, bindings::JsonForm::Declared,
                                     bindings::JsonLayout::Indented);
}

// The cache file is written before the library entry, so a failed cache write does not add a
// document to the list. If the library update fails instead, the call reports an error but the new
// cache file stays.
std::expected<void, std::string> store_reader_document(const fs::path& reader_folder,
                                                       const ReaderDocument& document,
                                                       std::uint64_t source_size) {
    // The id becomes part of the cache path, so it is checked before any folder or file is
    // touched.
    if (!is_reader_document_id(document.id)) {
        return std::unexpected(std::string("Invalid Reader document id."));
    }
    const fs::path documents = reader_folder / "documents";
    std::error_code error;
    // A folder that already exists is not an error here.
    fs::create_directories(documents, error);
    if (error) {
        return std::unexpected(fmt::format("Failed to create Reader document cache '{}': {}",
                                           documents.string(), error.message()));
    }
    const std::uint64_t now = now_ms();
    const ReaderDocumentCacheEnvelope envelope{.source_path = document.path,
                                               .source_size = source_size,
                                               .source_modified_ms = document.source_modified_ms,
                                               .cached_at_ms = now,
                                               .document = document};
    auto encoded = encode_reader_document_cache(envelope);
    if (!encoded) {
        return std::unexpected("Failed to encode Reader document cache: " + encoded.error());
    }
    if (auto written = kv_store::write_file_atomically(
            reader_document_cache_path(reader_folder, document.id), *encoded);
        !written) {
        return std::unexpected("Failed to write Reader document cache: " + written.error());
    }
    return update_library(reader_folder, document, now);
}

// Every failure gives the same answer, none, so a missing or damaged cache file simply leads the
// caller to extract again.
std::optional<ReaderDocumentCacheEnvelope> load_cached_reader_document(
    const fs::path& reader_folder, std::string_view id) {
    if (!is_reader_document_id(id)) {
        return std::nullopt;
    }
    const auto bytes = read_file_bytes(reader_document_cache_path(reader_folder, id));
    if (!bytes) {
        return std::nullopt;
    }
    json::JsonTextSource source(*bytes);
    auto envelope = bindings::read_json<ReaderDocumentCacheEnvelope>(source);
    // `finish` also has to succeed: a file with a complete envelope followed by further data is
    // refused as damaged.
    if (!envelope || !source.finish()) {
        return std::nullopt;
    }
    return std::move(*envelope);
}

}  // namespace wim_dax::reader
