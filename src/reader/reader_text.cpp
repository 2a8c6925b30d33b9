#include "reader/reader_text.h"

#include "platform/text/utf8.h"
#include "settings/unicode_text.h"

namespace wim_dax::reader {
namespace {

// The character at `at` and its length, with ASCII read without decoding.
std::pair<bool, std::size_t> white_space_at(std::string_view text, std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
        return {(byte >= 0x09 && byte <= 0x0D) || byte == 0x20, 1};
    }
    const auto ch = text::decode_utf8_at(text, at);
    return {settings::is_white_space(ch.code), ch.length};
}

// Calls `piece` for every maximal run of characters that are not white space.
template <typename Piece>
void for_each_piece(std::string_view text, Piece&& piece) {
    std::size_t start = std::string_view::npos;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto [white, length] = white_space_at(text, at);
        if (white) {
            if (start != std::string_view::npos) {
                piece(text.substr(start, at - start));
                start = std::string_view::npos;
            }
        } else if (start == std::string_view::npos) {
            start = at;
        }
        at += length;
    }
    if (start != std::string_view::npos) {
        piece(text.substr(start));
    }
}

// The trimmed, non-empty pieces of the text between blank lines.
template <typename Paragraph>
void for_each_paragraph(std::string_view text, Paragraph&& paragraph) {
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = text.find("\n\n", at);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        const auto piece = trim_reader_white_space(text.substr(at, stop - at));
        if (!piece.empty()) {
            paragraph(piece);
        }
        if (end == std::string_view::npos) {
            break;
        }
        at = end + 2;
    }
}

// Byte length of the first `count` characters of valid UTF-8 text (all of it when shorter).
std::size_t prefix_bytes(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t seen = 0; seen < count && at < text.size(); ++seen) {
        at += text::decode_utf8_at(text, at).length;
    }
    return at;
}

ReaderDocumentSection close_section(std::size_t index, std::string_view chunk) {
    const auto text = trim_reader_white_space(chunk);
    std::string_view title;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = text.find('\n', at);
        const auto line = trim_reader_white_space(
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
    if (text::utf8_length(title) >= 73) {
        shown = std::string(title.substr(0, prefix_bytes(title, 69))) + "...";
    }
    return {.index = index, .title = std::move(shown), .text = std::string(text)};
}

}  // namespace

std::string_view trim_reader_white_space(std::string_view text) {
    return settings::trim_white_space(text);
}

std::string_view trim_reader_white_space_end(std::string_view text) {
    // Backwards, so that a growing buffer is trimmed in time proportional to what is removed.
    std::size_t end = text.size();
    while (end > 0) {
        std::size_t start = end - 1;
        while (start > 0 && end - start < 4 &&
               (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        const auto ch = text::decode_utf8_at(text, start);
        if (start + ch.length != end || !settings::is_white_space(ch.code)) {
            break;
        }
        end = start;
    }
    return text.substr(0, end);
}

void split_white_space(std::string_view text, std::vector<std::string_view>& pieces) {
    for_each_piece(text, [&](std::string_view piece) { pieces.push_back(piece); });
}

std::string collapse_white_space(std::string_view text) {
    std::string out;
    append_collapsed(out, text);
    return out;
}

void append_collapsed(std::string& out, std::string_view text) {
    bool first = true;
    for_each_piece(text, [&](std::string_view piece) {
        if (!first) {
            out += ' ';
        }
        out += piece;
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
    return std::string(trim_reader_white_space(out));
}

std::string cap_reader_text(std::string text) {
    const std::size_t keep = prefix_bytes(text, kReaderTextLimit);
    text.resize(keep);
    return text;
}

std::vector<ReaderDocumentSection> split_reader_sections(std::string_view text) {
    std::vector<ReaderDocumentSection> sections;
    std::string chunk;
    for_each_paragraph(text, [&](std::string_view paragraph) {
        if (!chunk.empty() && chunk.size() + 2 + paragraph.size() > 1800) {
            sections.push_back(close_section(sections.size(), chunk));
            chunk.clear();
        }
        if (!chunk.empty()) {
            chunk += "\n\n";
        }
        chunk += paragraph;
    });
    if (!trim_reader_white_space(chunk).empty()) {
        sections.push_back(close_section(sections.size(), chunk));
    }
    return sections;
}

std::vector<ReaderDocumentPage> build_reader_pages(std::string_view text) {
    ReaderDocumentPage page;
    for_each_paragraph(text, [&](std::string_view paragraph) {
        page.blocks.push_back(ReaderDocumentBlock{
            .index = page.blocks.size(), .text = std::string(paragraph), .kind = "content"});
    });
    if (page.blocks.empty()) {
        return {};
    }
    return {std::move(page)};
}

std::size_t count_reader_words(std::string_view text) {
    std::size_t count = 0;
    for_each_piece(text, [&](std::string_view) { ++count; });
    return count;
}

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
                            .word_count = count_reader_words(kPdfPlaceholderText),
                            .extraction_engine = std::move(extraction_engine),
                            .text = std::string(kPdfPlaceholderText),
                            .pages = build_reader_pages(kPdfPlaceholderText),
                            .sections = split_reader_sections(kPdfPlaceholderText)};
    document.page_count = document.pages.size();
    return document;
}

std::string path_text(const std::filesystem::path& path) {
    return text::utf8_lossy(path.native());
}

}  // namespace wim_dax::reader
