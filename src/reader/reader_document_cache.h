#pragma once

// One cache file per extracted document, stored together with its library entry, so that an
// unchanged file reopens with one read.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "reader/reader_document.h"

namespace wim_dax::reader {

std::expected<void, std::string> store_reader_document(const std::filesystem::path& reader_folder,
                                                       const ReaderDocument& document,
                                                       std::uint64_t source_size);

// None for an id that is no Reader document id and for any file that does not decode.
std::optional<ReaderDocumentCacheEnvelope> load_cached_reader_document(
    const std::filesystem::path& reader_folder, std::string_view id);

// The envelope's file text, as stored.
std::expected<std::string, std::string> encode_reader_document_cache(
    const ReaderDocumentCacheEnvelope& envelope);

// The document as its stored JSON.
std::expected<std::string, std::string> encode_reader_document(const ReaderDocument& document);

}  // namespace wim_dax::reader
