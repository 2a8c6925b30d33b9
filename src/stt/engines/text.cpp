/*
 * Turns sentencepiece marks into spaces and closes the gaps before apostrophes, each in one pass
 * over the bytes.
 */
#include "stt/engines/text.h"

namespace wim_dax::stt::engines {

std::string replace_word_boundary(std::string_view piece) {
    std::string out;
    out.reserve(piece.size());
    for (std::size_t pos = 0; pos < piece.size();) {
        // The mark is three bytes long and matched whole; other bytes are copied singly, which
        // keeps multi-byte characters intact.
        if (piece.substr(pos, kWordBoundary.size()) == kWordBoundary) {
            out += ' ';
            pos += kWordBoundary.size();
        } else {
            out += piece[pos++];
        }
    }
    return out;
}

std::string join_apostrophes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        // "don 't" becomes "don't"; of two spaces before the apostrophe, the first stays.
        if (text[pos] == ' ' && pos + 1 < text.size() && text[pos + 1] == '\'') {
            continue;
        }
        out += text[pos];
    }
    return out;
}

}  // namespace wim_dax::stt::engines
