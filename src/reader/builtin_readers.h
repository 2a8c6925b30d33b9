#pragma once

// The readers that need nothing but the file: DOCX bodies, EPUB content documents, plain text
// and Markdown, and the platform's PDF text.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_access/file_source.h"

namespace wim_dax::reader {

inline constexpr std::uint64_t kXmlSizeLimit = 67'108'864;
inline constexpr std::size_t kPlainTextReadLimit = 5'000'001;
// The address space each Reader helper program runs in: enough for any real document.
inline constexpr std::uint64_t kHelperAddressSpaceLimit = std::uint64_t{2} << 30;
inline constexpr std::string_view kNotAPdf = "This file is not a PDF document.";
// The Reader keeps at most 5,000,000 characters, which UTF-8 holds in four times as many bytes.
inline constexpr std::size_t kPdfTextByteLimit = 20'000'000;

// A checked source is read through its descriptor; the messages name its path.
std::expected<std::string, std::string> read_docx_text(const file_access::FileSource& source);
struct EpubBook {
    // The package's dc:title, on one line; none when the package names none.
    std::optional<std::string> title;
    // The text of each content document that has any, in reading order; together, joined by
    // blank lines, at most kReaderTextLimit characters.
    std::vector<std::string> chapters;
};
std::expected<EpubBook, std::string> read_epub_book(const file_access::FileSource& source);
std::expected<std::string, std::string> read_text_document(const file_access::FileSource& source);

// Whether a package declares more XML than its built-in reader reads: a DOCX body, or EPUB
// content documents together, over kXmlSizeLimit. False for a file that is no package.
bool docx_xml_over_limit(const file_access::FileSource& source);
bool epub_xml_over_limit(const file_access::FileSource& source);

// Whether the file opens with a PDF header within its first 1024 bytes.
bool has_pdf_header(const file_access::FileSource& source);

// The text of every page joined by blank lines, up to kPdfTextByteLimit bytes, read by poppler
// in a program of its own (WIM_DAX_PDF_TEXT, else wim_dax_pdf_text beside this executable)
// that is stopped after `time_limit_seconds`; an error for a file poppler cannot load or that a
// password locks, and for one that takes too long.
// A checked source reaches the program as its standard input.
std::expected<std::string, std::string> read_pdf_text(const file_access::FileSource& source,
                                                      std::uint64_t time_limit_seconds = 30);

}  // namespace wim_dax::reader
