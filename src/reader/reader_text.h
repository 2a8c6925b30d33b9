#pragma once

// The text operations that turn a reader's plain text into the parts of a Reader document:
// paragraphs separated by one blank line, sections, one page of blocks, word counts.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reader/reader_document.h"

namespace wim_dax::reader {

inline constexpr std::size_t kReaderTextLimit = 5'000'000;
inline constexpr std::string_view kPdfPlaceholderText =
    "This PDF opened, but Wim Dax could not find selectable text to read aloud.";

// The pieces of `text` between runs of Unicode white space, joined by single spaces.
std::string collapse_white_space(std::string_view text);
// The same, appended to `out`.
void append_collapsed(std::string& out, std::string_view text);
// A title as the metadata writes it, on one line; none when it holds only white space.
std::optional<std::string> book_title(std::string_view text);

std::string normalize_reader_text(std::string_view text);
// Each paragraph of a normalised text on one line, as a PDF's text wraps it across lines: a
// word broken by a hyphen at a line end is whole again, other lines meet at a space.
std::string join_wrapped_lines(std::string_view text);
std::string cap_reader_text(std::string text);
std::vector<ReaderDocumentSection> split_reader_sections(std::string_view text);
// The sections of a text in chapters: every chapter opens a section of its own, and a long
// one is cut into reading chunks like any text.
std::vector<ReaderDocumentSection> split_chapter_sections(const std::vector<std::string>& chapters);
std::vector<ReaderDocumentPage> build_reader_pages(std::string_view text);

ReaderDocument build_pdf_placeholder_document(std::string id, const std::filesystem::path& path,
                                              std::uint64_t size_bytes,
                                              std::optional<std::uint64_t> source_modified_ms,
                                              std::string name, std::string extraction_engine);

// The path as text, U+FFFD in place of bytes that are not UTF-8.
std::string path_text(const std::filesystem::path& path);

}  // namespace wim_dax::reader
