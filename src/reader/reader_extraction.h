#pragma once

// Turning a file the user chose into a Reader document: through the Python helper when one is
// available, else the built-in readers, then cached and listed in the library.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/file_access/file_source.h"
#include "reader/reader_document.h"

namespace wim_dax::tasks {
class TaskRuntime;
}

namespace wim_dax::reader {

inline constexpr std::uint64_t kReaderFileLimit = 268'435'456;
// The extensions of the documents the Reader opens, in lower case.
inline constexpr std::array<std::string_view, 7> kReaderExtensions = {
    "pdf", "docx", "epub", "md", "markdown", "txt", "text"};
inline constexpr std::uint64_t kHelperTimeLimitSeconds = 180;
inline constexpr std::uint64_t kHelperOutputCap = 100'663'296;

// What the helper prints; of `meta` only a string `engine` and a string `title` are kept.
struct PythonReaderThumbnail {
    std::string mime_type;
    std::string base64;
};
struct PythonReaderMeta {
    std::optional<std::string> engine;
    std::optional<std::string> title;
};
struct PythonReaderBlock {
    std::size_t index = 0;
    std::string text;
    std::string kind = "content";
    std::optional<ReaderDocumentBbox> bbox;
};
struct PythonReaderPage {
    std::size_t index = 0;
    std::optional<double> width;
    std::optional<double> height;
    std::vector<PythonReaderBlock> blocks;
};
struct PythonReaderDocument {
    PythonReaderMeta meta;
    std::optional<PythonReaderThumbnail> thumbnail;
    std::string text;
    std::vector<PythonReaderPage> pages;
};

// 16 lower-case hexadecimal digits of the 64-bit FNV-1a hash of the path's UTF-8 bytes.
std::string reader_document_id(const std::filesystem::path& source_path);

// The kind of a file name's extension, or the error that refuses it.
std::expected<ReaderDocumentKind, std::string> reader_document_kind(
    const std::filesystem::path& source_path);

std::optional<std::filesystem::path> resolve_reader_extractor();

std::expected<PythonReaderDocument, std::string> decode_python_reader_document(
    std::string_view output);

std::optional<std::string> python_thumbnail_data_url(
    const std::optional<PythonReaderThumbnail>& thumbnail);

std::expected<ReaderDocument, std::string> reader_document_from_python(
    std::string id, const std::filesystem::path& source_path, std::uint64_t size,
    std::optional<std::uint64_t> modified_ms, std::string name, ReaderDocumentKind kind,
    PythonReaderDocument python);

// Blocking. A checked source is read through its descriptor; the document is named by its path.
std::expected<ReaderDocument, std::string> extract_reader_document(
    const file_access::FileSource& source);

// Runs the extraction on the runtime's blocking pool (on the caller's thread without one).
std::expected<ReaderDocument, std::string> read_reader_document(tasks::TaskRuntime* runtime,
                                                                file_access::FileSource source);

}  // namespace wim_dax::reader
