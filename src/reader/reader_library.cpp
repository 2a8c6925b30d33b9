/*
 * Keeps the library list as one JSON file in the Reader folder, beside a folder of files named by
 * document id. Each write replaces the whole list, so changing it means reading it, editing it and
 * writing it back. Neither the read nor the write locks; the mutex is for callers to hold across
 * that whole sequence.
 */
#include "reader/reader_library.h"

#include <fmt/format.h>

#include "bindings/json/json_reader.h"
#include "bindings/json/json_writer.h"
#include "platform/json/json_text_source.h"
#include "platform/kv_store/file_write.h"
#include "platform/text/utf8.h"
#include "reader/reader_files.h"
#include "reader/reader_record_fields.h"
#include "reader/reader_text.h"

namespace wim_dax::reader {
namespace {

namespace fs = std::filesystem;

}  // namespace

bool is_reader_document_id(std::string_view id) {
    // Only 1 to 32 hexadecimal digits of either case pass, so an accepted id holds no dot or path
    // separator; the 16 digits of reader_document_id fit.
    if (id.empty() || id.size() > 32) {
        return false;
    }
    return std::ranges::all_of(id, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

fs::path reader_document_cache_path(const fs::path& reader_folder, std::string_view id) {
    // The id goes into the path as it stands, so is_reader_document_id has to be asked beforehand.
    return reader_folder / "documents" / (std::string(id) + ".json");
}

std::expected<ReaderLibraryStore, std::string> read_reader_library(const fs::path& reader_folder) {
    const fs::path path = reader_folder / "library.json";
    // No library file yet means an empty library, not an error.
    if (!names_regular_file(path)) {
        return ReaderLibraryStore{};
    }
    auto bytes = read_file_bytes(path);
    if (!bytes) {
        return std::unexpected(
            fmt::format("Failed to read Reader library '{}': {}", path.string(), bytes.error()));
    }
    const auto decode_error = [&](std::string_view detail) {
        return std::unexpected(
            fmt::format("Failed to decode Reader library '{}': {}", path.string(), detail));
    };
    if (!text::is_valid_utf8(*bytes)) {
        return decode_error("the file is not valid UTF-8");
    }
    json::JsonTextSource source(*bytes);
    auto store = bindings::read_json<ReaderLibraryStore>(source);
    if (!store) {
        return decode_error(store.error());
    }
    // Decoding a store is not enough: the source must also finish without error before the store
    // is returned.
    if (auto rest = source.finish(); !rest) {
        return decode_error(rest.error());
    }
    return store;
}

std::expected<void, std::string> write_reader_library(
    const fs::path& reader_folder, const std::vector<ReaderStoredDocument>& documents) {
    std::error_code error;
    fs::create_directories(reader_folder, error);
    if (error) {
        return std::unexpected(fmt::format("Failed to create Reader library directory '{}': {}",
                                           reader_folder.string(), error.message()));
    }
    auto encoded =
        bindings::write_json_text(ReaderLibraryStore{documents}, bindings::JsonForm::Declared,
                                  bindings::JsonLayout::Indented);
    if (!encoded) {
        return std::unexpected("Failed to encode Reader library: " + encoded.error());
    }
    // A write cut short must leave the old library, never half of the new one.
    if (auto written = kv_store::write_file_atomically(reader_folder / "library.json", *encoded);
        !written) {
        return std::unexpected("Failed to write Reader library: " + written.error());
    }
    return {};
}

std::mutex& reader_library_mutex() {
    // A function-local static is built on first use, once even with several threads, and each
    // caller gets the same mutex.
    static std::mutex mutex;
    return mutex;
}

}  // namespace wim_dax::reader
