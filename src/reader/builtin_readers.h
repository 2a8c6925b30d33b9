#pragma once

// The readers that need nothing but the file: DOCX bodies, EPUB content documents, plain text
// and Markdown, and the platform's PDF text.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace wim_dax::reader {

inline constexpr std::uint64_t kXmlSizeLimit = 67'108'864;
inline constexpr std::size_t kPlainTextReadLimit = 5'000'001;

std::expected<std::string, std::string> read_docx_text(const std::filesystem::path& path);
std::expected<std::string, std::string> read_epub_text(const std::filesystem::path& path);
std::expected<std::string, std::string> read_text_document(const std::filesystem::path& path);

// The text of every page joined by blank lines; an error for a file poppler cannot load or
// that a password locks.
std::expected<std::string, std::string> read_pdf_text(const std::filesystem::path& path);

}  // namespace wim_dax::reader
