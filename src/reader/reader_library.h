#pragma once

// The Reader folder's library file: the list of imported documents, newest first.

#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "reader/reader_document.h"

namespace wim_dax::reader {

// 1 to 32 ASCII hexadecimal digits: the only ids that may name a file.
bool is_reader_document_id(std::string_view id);

std::filesystem::path reader_document_cache_path(const std::filesystem::path& reader_folder,
                                                 std::string_view id);

std::expected<ReaderLibraryStore, std::string> read_reader_library(
    const std::filesystem::path& reader_folder);
std::expected<void, std::string> write_reader_library(
    const std::filesystem::path& reader_folder, const std::vector<ReaderStoredDocument>& documents);

// Held around every read, change and write of the library, so that concurrent stores keep
// each other's entries.
std::mutex& reader_library_mutex();

}  // namespace wim_dax::reader
