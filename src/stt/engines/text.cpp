#include "stt/engines/text.h"

namespace wim_dax::stt::engines {
namespace {

bool in_range(std::string_view text, std::size_t pos, unsigned char low, unsigned char high) {
    if (pos >= text.size()) {
        return false;
    }
    const auto byte = static_cast<unsigned char>(text[pos]);
    return byte >= low && byte <= high;
}

void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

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

Utf8Char decode_utf8_at(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    // Each lead byte allows a narrower range for its first continuation byte; the rest take
    // 80..BF. A broken sequence covers the lead and the continuation bytes that did fit.
    std::size_t count = 0;
    unsigned char first_low = 0x80;
    unsigned char first_high = 0xBF;
    char32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        count = 1;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 2;
        code = lead & 0x0F;
        first_low = lead == 0xE0 ? 0xA0 : 0x80;
        first_high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 3;
        code = lead & 0x07;
        first_low = lead == 0xF0 ? 0x90 : 0x80;
        first_high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {0xFFFD, 1, false};
    }
    for (std::size_t i = 1; i <= count; ++i) {
        const bool fits = i == 1 ? in_range(text, pos + i, first_low, first_high)
                                 : in_range(text, pos + i, 0x80, 0xBF);
        if (!fits) {
            return {0xFFFD, i, false};
        }
        code = (code << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
    }
    return {code, count + 1, true};
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Char c = decode_utf8_at(text, pos);
        if (!c.valid) {
            return false;
        }
        pos += c.length;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        const Utf8Char c = decode_utf8_at(bytes, pos);
        if (c.valid) {
            out.append(bytes.substr(pos, c.length));
        } else {
            append_utf8(out, 0xFFFD);
        }
        pos += c.length;
    }
    return out;
}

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
