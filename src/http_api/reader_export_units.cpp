/*
 * Cuts document text into reading units of limited size and groups them into chapters for the
 * audiobook export. Each section's lines are gathered into paragraphs at blank lines, and a
 * paragraph too long for one unit is cut at sentence ends, then at white space, and only then
 * inside a word. Sizes are counted in characters, while positions in the text are byte offsets
 * into UTF-8. The unit limit runs across all sections of an export. The format name and the
 * default file name are settled here too.
 */
#include "http_api/reader_export_units.h"

#include <fmt/core.h>

#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "platform/text/utf8.h"
#include "platform/text/words.h"
#include "reader/reader_text.h"
#include "tts/reader_audio/reader_export_files.h"

namespace wim_dax::http_api {
namespace {

namespace reader_audio = tts::reader_audio;

// Sentences end right after ".", "!", "?" or "…"; pieces are trimmed and blank ones dropped.
std::vector<std::string_view> split_sentences(std::string_view text) {
    static constexpr std::string_view kEllipsis = "\u2026";
    std::vector<std::string_view> sentences;
    const auto keep = [&](std::string_view piece) {
        piece = text::trim(piece);
        if (!piece.empty()) {
            sentences.push_back(piece);
        }
    };
    std::size_t start = 0;
    // Scanning bytes works because an ASCII mark never occurs inside a longer UTF-8 character.
    // "Yes! No? Go" gives "Yes!", "No?" and "Go", the last one from the call after the loop.
    for (std::size_t i = 0; i < text.size();) {
        std::size_t end = 0;
        if (text[i] == '.' || text[i] == '!' || text[i] == '?') {
            end = i + 1;
        } else if (text[i] == kEllipsis[0] && text.substr(i, kEllipsis.size()) == kEllipsis) {
            end = i + kEllipsis.size();
        }
        if (end == 0) {
            ++i;
            continue;
        }
        keep(text.substr(start, end - start));
        start = i = end;
    }
    keep(text.substr(start));
    // Blank text leaves no pieces, so the text itself is returned and the result is never empty.
    if (sentences.empty()) {
        sentences.push_back(text);
    }
    return sentences;
}

// Packs pieces of at most the unit size into chunks, one space between two pieces.
class ChunkPacker {
public:
    // Keeps a reference to `out`, which must outlive the packer. The chunk being filled reaches
    // `out` only through close(), so a user has to call it after the last piece.
    explicit ChunkPacker(std::vector<std::string>& out) : out_(out) {}

    void add(std::string_view piece) {
        const std::size_t length = text::char_count(piece);
        if (current_.empty()) {
            current_ = piece;
            length_ = length;
            return;
        }
        // The 1 is the joining space. With a limit of 480, pieces of 300 and 179 characters make
        // exactly 480 and share a chunk; 300 and 180 make 481, so the second starts a new one.
        if (length_ + 1 + length <= kReaderUnitCharacters) {
            current_ += ' ';
            current_ += piece;
            length_ += 1 + length;
            return;
        }
        close();
        current_ = piece;
        length_ = length;
    }

    void close() {
        if (!current_.empty()) {
            out_.push_back(std::move(current_));
        }
        // A moved-from string has no specified content, so it is emptied explicitly before it is
        // filled again.
        current_.clear();
        length_ = 0;
    }

private:
    std::vector<std::string>& out_;
    std::string current_;
    std::size_t length_ = 0;
};

// A sentence too long for one unit, cut at white space; a word too long for one unit is cut
// into pieces of the unit size.
void cut_long_sentence(std::string_view sentence, std::vector<std::string>& out) {
    const std::vector<std::string_view> words = text::split_white_space(sentence);
    ChunkPacker pieces(out);
    for (std::string_view word : words) {
        if (text::char_count(word) <= kReaderUnitCharacters) {
            pieces.add(word);
            continue;
        }
        // The words gathered so far go out first, or the pieces of the long word would land ahead
        // of them.
        pieces.close();
        // A word of 1000 characters gives pieces of 480, 480 and 40. The short last piece is not
        // joined with the word that follows.
        while (!word.empty()) {
            const auto piece = text::utf8_first_chars(word, kReaderUnitCharacters);
            out.emplace_back(piece);
            word.remove_prefix(piece.size());
        }
    }
    pieces.close();
}

std::vector<std::string> paragraph_chunks(std::string_view paragraph) {
    const std::string text = reader::collapse_white_space(paragraph);
    if (text.empty()) {
        return {};
    }
    // A paragraph that fits is kept whole and is never split into sentences.
    if (text::char_count(text) <= kReaderUnitCharacters) {
        return {text};
    }
    std::vector<std::string> chunks;
    ChunkPacker packer(chunks);
    for (const auto sentence : split_sentences(text)) {
        if (text::char_count(sentence) <= kReaderUnitCharacters) {
            packer.add(sentence);
            continue;
        }
        // cut_long_sentence appends to the same vector, so the pending short sentences must be
        // written first to keep the order of the text.
        packer.close();
        cut_long_sentence(sentence, chunks);
    }
    packer.close();
    return chunks;
}

// CR LF and lone CR become LF.
std::string unix_line_breaks(std::string_view text) {
    if (text.find('\r') == std::string_view::npos) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
            continue;
        }
        out += '\n';
        // CR LF must give a single break. Two would read as a blank line between "a" and "b" in
        // "a\r\nb" and split the paragraph.
        if (i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
        }
    }
    return out;
}

// Lines in a row are joined by a space and a blank line ends the paragraph: "a\nb\n\nc" gives "a
// b" as paragraph 0 and "c" as paragraph 1.
std::vector<ReaderChunk> section_chunks(std::string_view section_text) {
    std::vector<ReaderChunk> chunks;
    std::string paragraph;
    std::uint64_t paragraph_number = 0;
    const std::string text = unix_line_breaks(section_text);
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find('\n', start);
        const auto line = text::trim(
            std::string_view(text).substr(start, end == std::string::npos ? end : end - start));
        if (line.empty()) {
            // Several blank lines in a row do no harm, as an empty paragraph adds no chunk and
            // uses up no number.
            chunk_reader_paragraph(chunks, paragraph, paragraph_number);
        } else {
            if (!paragraph.empty()) {
                paragraph += ' ';
            }
            paragraph += line;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    // The last paragraph may have no blank line after it, so it is cut here.
    chunk_reader_paragraph(chunks, paragraph, paragraph_number);
    return chunks;
}

// The result is empty when neither the section nor the request names a preset.
std::optional<std::string> section_preset(const ReaderSectionVoices& voices, std::uint64_t index,
                                          const std::optional<std::string>& default_preset) {
    const auto chosen = voices.presets.find(index);
    if (chosen != voices.presets.end() && chosen->second) {
        return chosen->second;
    }
    return default_preset;
}

// A title with text is used untrimmed. Otherwise the index is counted from one, so index 0 becomes
// "Section 1".
std::string chapter_title(const reader::ReaderDocumentSection& section) {
    if (!text::trim(section.title).empty()) {
        return section.title;
    }
    return fmt::format("Section {}", section.index + 1);
}

bool is_ascii_word_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A run of other characters becomes one hyphen, written only when a kept character follows, so
// none stands at either end: "my  book (2)" becomes "my-book-2". An empty result makes the caller
// use its fixed name.
std::string file_stem_slug(const std::filesystem::path& source) {
    const std::string stem = reader_audio::reader_file_stem(source);
    if (stem.empty() || !text::is_valid_utf8(stem)) {
        return "";
    }
    std::string slug;
    bool pending_hyphen = false;
    // Every byte of a character outside ASCII is outside the kept set, so bytes serve here.
    for (const char c : stem) {
        if (!is_ascii_word_character(c)) {
            pending_hyphen = true;
            continue;
        }
        if (pending_hyphen && !slug.empty()) {
            slug += '-';
        }
        pending_hyphen = false;
        slug += c;
    }
    return slug;
}

}  // namespace

void chunk_reader_paragraph(std::vector<ReaderChunk>& chunks, std::string& paragraph,
                            std::uint64_t& paragraph_number) {
    auto pieces = paragraph_chunks(paragraph);
    paragraph.clear();
    if (pieces.empty()) {
        return;
    }
    // Chunk numbers start at zero in each paragraph, while the paragraph number runs on through
    // the section.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        chunks.push_back({.text = std::move(pieces[i]), .paragraph = paragraph_number, .chunk = i});
    }
    ++paragraph_number;
}

std::vector<reader_audio::ReaderAudiobookChapter> reader_export_chapters(
    std::span<const reader::ReaderDocumentSection> sections, const ReaderSectionVoices& voices,
    const std::optional<std::string>& default_preset, std::optional<std::uint64_t> unit_limit) {
    std::vector<reader_audio::ReaderAudiobookChapter> chapters;
    std::uint64_t total = 0;
    // Reads the running total at each call. With a limit of 3 and sections of 2 units each, the
    // first chapter gets 2 units, the second 1, and the third section is not visited.
    const auto reached = [&] { return unit_limit && total >= *unit_limit; };
    for (const auto& section : sections) {
        if (reached()) {
            break;
        }
        if (voices.excluded.contains(section.index)) {
            continue;
        }
        const auto preset = section_preset(voices, section.index, default_preset);
        reader_audio::ReaderAudiobookChapter chapter{.title = chapter_title(section), .units = {}};
        for (auto& chunk : section_chunks(section.text)) {
            if (reached()) {
                break;
            }
            // The id is built from the section's index and the zero-based paragraph and chunk
            // numbers: "s0-p1-c2" is the third chunk of the second paragraph in section 0.
            chapter.units.push_back(
                {.id = fmt::format("s{}-p{}-c{}", section.index, chunk.paragraph, chunk.chunk),
                 .text = std::move(chunk.text),
                 .preset_id = preset});
            ++total;
        }
        // A section without text makes no chapter, so no chapter in the result is empty.
        if (!chapter.units.empty()) {
            chapters.push_back(std::move(chapter));
        }
    }
    return chapters;
}

// An unknown name gives "wav" rather than an error; " M4B " gives "m4b".
std::string normalize_reader_export_format(const std::optional<std::string>& format) {
    const std::string name =
        format ? text::to_lower_ascii(text::trim(*format)) : std::string("wav");
    return name == "mp3" || name == "m4b" ? name : "wav";
}

std::string reader_export_file_name(const std::filesystem::path& source, std::string_view uuid,
                                    std::string_view format) {
    auto stem = file_stem_slug(source);
    if (stem.empty()) {
        stem = "reader-export";
    }
    return fmt::format("{}-{}.{}", stem, uuid, format);
}

}  // namespace wim_dax::http_api
