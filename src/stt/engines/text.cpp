#include "stt/engines/text.h"

namespace wim_dax::stt::engines {
namespace {

// The white-space character that ends at `end`, or 0 bytes when the text does not end in one.
std::size_t trailing_whitespace_length(std::string_view text) {
    for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
        const Utf8Char c = decode_utf8_at(text, text.size() - length);
        if (c.valid && c.length == length) {
            return is_unicode_whitespace(c.code) ? length : 0;
        }
    }
    return 0;
}

}  // namespace

bool is_unicode_whitespace(char32_t code) {
    return (code >= 0x09 && code <= 0x0D) || code == 0x20 || code == 0x85 || code == 0xA0 ||
           code == 0x1680 || (code >= 0x2000 && code <= 0x200A) || code == 0x2028 ||
           code == 0x2029 || code == 0x202F || code == 0x205F || code == 0x3000;
}

std::string_view trim_whitespace_end(std::string_view text) {
    while (const std::size_t length = trailing_whitespace_length(text)) {
        text.remove_suffix(length);
    }
    return text;
}

std::string_view trim_whitespace(std::string_view text) {
    while (!text.empty()) {
        const Utf8Char c = decode_utf8_at(text, 0);
        if (!c.valid || !is_unicode_whitespace(c.code)) {
            break;
        }
        text.remove_prefix(c.length);
    }
    return trim_whitespace_end(text);
}

std::string replace_word_boundary(std::string_view piece) {
    std::string out;
    out.reserve(piece.size());
    for (std::size_t pos = 0; pos < piece.size();) {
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
        if (text[pos] == ' ' && pos + 1 < text.size() && text[pos + 1] == '\'') {
            continue;
        }
        out += text[pos];
    }
    return out;
}

}  // namespace wim_dax::stt::engines
