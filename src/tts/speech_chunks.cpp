/*
 * Packs text greedily into a pending string: whole paragraphs where they fit the limit, sentences
 * where a paragraph is too long, words where a sentence is too long. split_speech_chunks owns the
 * pending string and lends it to append_chunk_piece, which either extends it or closes it into the
 * list, so whatever is still pending must be flushed after the loop. Limits are counted in
 * characters, while positions in the text are byte offsets.
 */
#include "tts/speech_chunks.h"

#include <algorithm>
#include <system_error>

#include "platform/text/char_class.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"

namespace wim_dax::tts {
namespace {

// Both the separator searched for and the joiner put between pieces. Its two ASCII bytes are also
// two characters, so its size can be added to a character count.
constexpr std::string_view kParagraphBreak = "\n\n";

// These ASCII bytes never occur inside a multi-byte UTF-8 sequence, so testing single bytes cannot
// cut a character in half.
bool is_sentence_end(char c) {
    return c == '.' || c == '!' || c == '?' || c == '\n';
}

// Sentences keep their terminator; the rest after the last one is a sentence too.
std::vector<std::string_view> split_sentences(std::string_view text) {
    std::vector<std::string_view> sentences;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_sentence_end(text[i])) {
            sentences.push_back(text.substr(start, i + 1 - start));
            start = i + 1;
        }
    }
    // Empty when the text ends in a terminator; append_chunk_piece drops it.
    sentences.push_back(text.substr(start));
    return sentences;
}

void append_words(std::vector<std::string>& chunks, std::string_view piece) {
    for (auto& part : split_piece_by_words(piece)) {
        chunks.push_back(std::move(part));
    }
}

}  // namespace

std::vector<std::string> split_speech_chunks(std::string_view text) {
    std::vector<std::string> chunks;
    std::string current;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find(kParagraphBreak, start), text.size());
        const auto paragraph = text::trim(text.substr(start, end - start));
        // After the last paragraph end is text.size(), so this moves start past it and stops the
        // loop.
        start = end + kParagraphBreak.size();
        if (paragraph.empty()) {
            continue;
        }
        if (text::char_count(paragraph) <= kSpeechChunkChars) {
            append_chunk_piece(chunks, current, paragraph);
            continue;
        }
        for (const auto sentence : split_sentences(paragraph)) {
            append_chunk_piece(chunks, current, sentence);
        }
    }
    if (const auto last = text::trim(current); !last.empty()) {
        chunks.emplace_back(last);
    }
    if (const auto whole = text::trim(text); chunks.empty() && !whole.empty()) {
        chunks.emplace_back(whole);
    }
    return chunks;
}

// The piece must not view into `current`, whose buffer may be reallocated or cleared here while
// the piece is still needed.
void append_chunk_piece(std::vector<std::string>& chunks, std::string& current,
                        std::string_view piece) {
    piece = text::trim(piece);
    if (piece.empty()) {
        return;
    }
    const auto piece_chars = text::char_count(piece);
    if (!current.empty()) {
        // A byte count never falls below the character count, so it settles most joins
        // without counting the pending chunk again.
        const auto room = kSpeechChunkChars - std::min(kSpeechChunkChars, piece_chars);
        // A 500-character piece leaves room 700: 690 pending bytes fit at once, while 800 bytes
        // holding 650 characters need the second test, 652 <= 700. A piece at or over the limit
        // leaves room 0 and never joins.
        const bool fits = current.size() + kParagraphBreak.size() <= room ||
                          text::char_count(current) + kParagraphBreak.size() <= room;
        if (piece_chars <= kSpeechChunkChars && fits) {
            current.append(kParagraphBreak).append(piece);
            return;
        }
        // Closing the pending chunk before a long piece is cut into words keeps the chunks in text
        // order.
        chunks.emplace_back(text::trim(current));
        current.clear();
    }
    if (piece_chars > kSpeechChunkChars) {
        append_words(chunks, piece);
        return;
    }
    current = piece;
}

std::vector<std::string> split_piece_by_words(std::string_view text) {
    std::vector<std::string> pieces;
    std::string piece;
    std::size_t piece_chars = 0;
    const auto add_word = [&](std::string_view word, std::size_t word_chars) {
        if (word.empty()) {
            return;
        }
        const std::size_t joined = piece.empty() ? word_chars : piece_chars + 1 + word_chars;
        // With 1195 characters held, a 4-character word joins at 1195 + 1 + 4 = 1200, and a
        // 5-character one starts a new piece. An empty piece takes any word, which is how an
        // overlong word stays whole.
        if (joined > kSpeechChunkChars && !piece.empty()) {
            pieces.push_back(std::move(piece));
            piece.clear();
            piece_chars = 0;
        }
        if (!piece.empty()) {
            piece.push_back(' ');
            ++piece_chars;
        }
        piece.append(word);
        piece_chars += word_chars;
    };
    std::size_t word_start = 0;
    std::size_t word_chars = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto decoded = text::decode_utf8_at(text, at);
        if (text::is_white_space(decoded.code)) {
            add_word(text.substr(word_start, at - word_start), word_chars);
            word_start = at + decoded.length;
            word_chars = 0;
        } else {
            ++word_chars;
        }
        at += decoded.length;
    }
    // No white space follows the last word, so the loop has not added it.
    add_word(text.substr(word_start), word_chars);
    if (!piece.empty()) {
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

void remove_chunk_files(const std::vector<std::filesystem::path>& files) {
    for (const auto& file : files) {
        std::error_code ignored;
        // The error_code overload reports a failure without throwing, so the remaining files are
        // still tried.
        std::filesystem::remove(file, ignored);
    }
}

}  // namespace wim_dax::tts
