/*
 * Cuts extracted text into the paragraphs, sections and blocks of a Reader document.
 * normalize_reader_text comes first, because the later steps find paragraphs by looking for two
 * newlines in a row and would miss a blank line that still holds spaces. Sections, the page of
 * blocks and the joining of wrapped lines all rest on the same paragraph walk. Nothing is kept
 * between calls. Lengths are measured in two ways: section chunks in bytes, titles and the overall
 * cap in characters.
 */
#include "reader/reader_text.h"

#include <algorithm>

#include "platform/text/char_class.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "platform/text/words.h"

namespace wim_dax::reader {
namespace {

// The trimmed, non-empty pieces of the text between blank lines.
template <typename Paragraph>
void for_each_paragraph(std::string_view text, Paragraph&& paragraph) {
    // The pieces are views into the text, so a callback that keeps one beyond the text's life has
    // to copy it.
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = text.find("\n\n", at);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        const auto piece = text::trim(text.substr(at, stop - at));
        if (!piece.empty()) {
            paragraph(piece);
        }
        if (end == std::string_view::npos) {
            break;
        }
        // Steps over both newlines. With three in a row the third begins the next piece and is
        // trimmed off; with four an empty piece arises and is skipped. At may now equal the size,
        // for which substr still gives an empty view.
        at = end + 2;
    }
}

// Takes the first non-empty line as the title and the whole trimmed chunk, that line included, as
// the text. Callers pass the list's current size as index, so each index is the section's
// position.
ReaderDocumentSection close_section(std::size_t index, std::string_view chunk) {
    const auto text = text::trim(chunk);
    std::string_view title;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = text.find('\n', at);
        const auto line = text::trim(
            text.substr(at, end == std::string_view::npos ? text.size() - at : end - at));
        if (!line.empty()) {
            title = line;
            break;
        }
        if (end == std::string_view::npos) {
            break;
        }
        at = end + 1;
    }
    std::string shown(title);
    // No title is longer than 72 characters: one of 72 stays whole, one of 73 becomes 69 and three
    // dots. The PDF placeholder text has 74, so its section title is cut. Counting characters, not
    // bytes, keeps the cut from splitting one.
    if (text::char_count(title) >= 73) {
        shown = std::string(text::utf8_first_chars(title, 69)) + "...";
    }
    return {.index = index, .title = std::move(shown), .text = std::string(text)};
}

// Appends the reading chunks of `text`, numbered on from the sections already there.
void append_reader_sections(std::vector<ReaderDocumentSection>& sections, std::string_view text) {
    std::string chunk;
    for_each_paragraph(text, [&](std::string_view paragraph) {
        // Counts the two newlines that would join the paragraph on. A chunk of 1000 bytes takes a
        // paragraph of 798, making exactly 1800, but one of 799 opens a new section. The test for
        // an empty chunk lets a single paragraph over the limit stand whole as its own section,
        // since paragraphs are not split.
        if (!chunk.empty() && chunk.size() + 2 + paragraph.size() > 1800) {
            sections.push_back(close_section(sections.size(), chunk));
            chunk.clear();
        }
        if (!chunk.empty()) {
            chunk += "\n\n";
        }
        chunk += paragraph;
    });
    // The last chunk has no following paragraph to close it. Blank text leaves it empty and adds
    // no section.
    if (!text::trim(chunk).empty()) {
        sections.push_back(close_section(sections.size(), chunk));
    }
}

// A line that ends in a word broken by a single hyphen, before a line that goes on with the
// word's small letters.
bool breaks_a_word(std::string_view text, std::string_view next) {
    // A double hyphen is taken as a dash, not a broken word. The letter test before and the
    // small-letter test after mean "exam-" and "ple" belong together, while a hyphen after a
    // digit, or before a digit or a capital, stays.
    if (!text.ends_with('-') || text.ends_with("--") || next.empty()) {
        return false;
    }
    const auto before = text.substr(0, text.size() - 1);
    std::size_t at = 0;
    return text::is_alphabetic(text::last_char(before)) &&
           text::is_lowercase(text::next_char(next, at));
}

}  // namespace

std::string join_wrapped_lines(std::string_view text) {
    std::string out;
    for_each_paragraph(text, [&](std::string_view paragraph) {
        out += out.empty() ? "" : "\n\n";
        // Marks where this paragraph begins in the output, so that its first line sees nothing
        // before it and gets neither a space nor a hyphen repair against the paragraph above.
        const std::size_t start = out.size();
        std::size_t at = 0;
        while (at <= paragraph.size()) {
            // Without a further newline, find gives npos and min turns it into the size; at then
            // becomes size + 1 and the loop ends.
            const std::size_t end = std::min(paragraph.find('\n', at), paragraph.size());
            const auto line = text::trim(paragraph.substr(at, end - at));
            // Taken anew for each line, because appending to out can move its buffer and leave an
            // older view dangling.
            const auto joined = std::string_view(out).substr(start);
            if (breaks_a_word(joined, line)) {
                out.pop_back();
            } else if (!line.empty() && !joined.empty()) {
                out += ' ';
            }
            out += line;
            at = end + 1;
        }
    });
    return out;
}

std::string collapse_white_space(std::string_view text) {
    std::string out;
    append_collapsed(out, text);
    return out;
}

// The test comes after collapsing, so a title made only of NULs also counts as none.
std::optional<std::string> book_title(std::string_view text) {
    auto title = collapse_white_space(text);
    return title.empty() ? std::nullopt : std::optional(std::move(title));
}

// Puts spaces only between the words of this call. Whatever out already holds is left as it is, so
// a caller that needs a separator before the first word adds it itself, as normalize_reader_text
// does.
void append_collapsed(std::string& out, std::string_view text) {
    bool first = true;
    text::for_each_word(text, [&](std::string_view piece) {
        const std::size_t before = out.size();
        if (!first) {
            out += ' ';
        }
        const std::size_t word = out.size();
        out += piece;
        // A NUL is no character of a text to read aloud, and ends the text for many readers.
        out.erase(std::remove(out.begin() + static_cast<std::ptrdiff_t>(word), out.end(), '\0'),
                  out.end());
        // The piece was nothing but NULs. Going back to before also removes the space written for
        // it, so "a", NUL, "b" gives "a b" with one space.
        if (out.size() == word) {
            out.resize(before);
            return;
        }
        first = false;
    });
}

std::string normalize_reader_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool previous_empty = false;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = text.find('\n', at);
        auto line = text.substr(at, end == std::string_view::npos ? text.size() - at : end - at);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::size_t before = out.size();
        // Writes the separator before knowing whether the line has any words, and takes it back
        // below if not. For "a", two blank lines and "b", both blank lines are undone and only "b"
        // keeps its two newlines, so any run of blank lines becomes one. Blank lines at the start
        // write nothing.
        if (!out.empty()) {
            out += previous_empty ? "\n\n" : "\n";
        }
        const std::size_t separated = out.size();
        append_collapsed(out, line);
        if (out.size() == separated) {
            out.resize(before);
            previous_empty = true;
        } else {
            previous_empty = false;
        }
        if (end == std::string_view::npos) {
            break;
        }
        at = end + 1;
    }
    return std::string(text::trim(out));
}

// The limit counts characters, so the result can take more bytes than the limit's number. The kept
// part is a prefix of the text, so resize only ever shortens.
std::string cap_reader_text(std::string text) {
    text.resize(text::utf8_first_chars(text, kReaderTextLimit).size());
    return text;
}

std::vector<ReaderDocumentSection> split_reader_sections(std::string_view text) {
    std::vector<ReaderDocumentSection> sections;
    append_reader_sections(sections, text);
    return sections;
}

std::vector<ReaderDocumentSection> split_chapter_sections(
    const std::vector<std::string>& chapters) {
    std::vector<ReaderDocumentSection> sections;
    // Each chapter starts with an empty chunk, so two short chapters never share a section, while
    // the numbering runs on through the shared list. A blank chapter adds none.
    for (const auto& chapter : chapters) {
        append_reader_sections(sections, chapter);
    }
    return sections;
}

std::vector<ReaderDocumentPage> build_reader_pages(std::string_view text) {
    ReaderDocumentPage page;
    for_each_paragraph(text, [&](std::string_view paragraph) {
        page.blocks.push_back(ReaderDocumentBlock{
            .index = page.blocks.size(), .text = std::string(paragraph), .kind = "content"});
    });
    // Text without paragraphs gives no page at all, not one empty page, so a page count taken from
    // the result is 0.
    if (page.blocks.empty()) {
        return {};
    }
    return {std::move(page)};
}

// Builds a complete document around the placeholder text, with its word count, page and section
// derived by the same functions as for real text, so it needs no special case when shown or read
// aloud.
ReaderDocument build_pdf_placeholder_document(std::string id, const std::filesystem::path& path,
                                              std::uint64_t size_bytes,
                                              std::optional<std::uint64_t> source_modified_ms,
                                              std::string name, std::string extraction_engine) {
    ReaderDocument document{.id = std::move(id),
                            .path = path_text(path),
                            .name = std::move(name),
                            .kind = ReaderDocumentKind::Pdf,
                            .size_bytes = size_bytes,
                            .source_modified_ms = source_modified_ms,
                            .word_count = text::word_count(kPdfPlaceholderText),
                            .extraction_engine = std::move(extraction_engine),
                            .text = std::string(kPdfPlaceholderText),
                            .pages = build_reader_pages(kPdfPlaceholderText),
                            .sections = split_reader_sections(kPdfPlaceholderText)};
    document.page_count = document.pages.size();
    return document;
}

// For showing and storing only: once bytes have been replaced, the text no longer names the file,
// and two different paths can read the same.
std::string path_text(const std::filesystem::path& path) {
    return text::utf8_lossy(path.native());
}

}  // namespace wim_dax::reader
