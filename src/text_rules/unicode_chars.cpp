#include "text_rules/unicode_chars.h"

#include <memory>
#include <stdexcept>

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace wim_dax::text_rules {
namespace {

bool is_ascii(std::string_view text) {
    for (const char ch : text) {
        if (static_cast<unsigned char>(ch) >= 0x80) {
            return false;
        }
    }
    return true;
}

struct CaseMapCloser {
    void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// The root-locale case map, shared: ICU's UTF-8 mappings only read it.
const UCaseMap* root_case_map() {
    static const std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UCaseMap, CaseMapCloser> opened(ucasemap_open("", 0, &status));
        if (U_FAILURE(status)) {
            throw std::runtime_error(u_errorName(status));
        }
        return opened;
    }();
    return map.get();
}

using Utf8Mapping = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

std::string map_case(std::string_view text, Utf8Mapping mapping) {
    std::string out(text.size() + 8, '\0');
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length =
            mapping(root_case_map(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                    static_cast<int32_t>(text.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<std::size_t>(length) + 1, '\0');
            continue;
        }
        if (U_FAILURE(status)) {
            return std::string(text);
        }
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
}

}  // namespace

char32_t next_char(std::string_view text, std::size_t& at) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    auto index = static_cast<int32_t>(at);
    UChar32 c = 0;
    U8_NEXT_OR_FFFD(bytes, index, static_cast<int32_t>(text.size()), c);
    at = static_cast<std::size_t>(index);
    return static_cast<char32_t>(c);
}

std::size_t previous_char_start(std::string_view text, std::size_t end) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    auto index = static_cast<int32_t>(end);
    UChar32 c = 0;
    U8_PREV_OR_FFFD(bytes, 0, index, c);
    (void)c;
    return static_cast<std::size_t>(index);
}

char32_t last_char(std::string_view text) {
    std::size_t at = previous_char_start(text, text.size());
    return next_char(text, at);
}

std::size_t char_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count) {
        next_char(text, at);
    }
    return count;
}

bool is_white_space(char32_t c) {
    if (c < 0x80) {
        return c == ' ' || (c >= 0x09 && c <= 0x0D);
    }
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool is_alphabetic(char32_t c) {
    if (c < 0x80) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
    return u_isUAlphabetic(static_cast<UChar32>(c));
}

bool is_alphanumeric(char32_t c) {
    if (c < 0x80) {
        return is_alphabetic(c) || (c >= '0' && c <= '9');
    }
    if (is_alphabetic(c)) {
        return true;
    }
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_uppercase(char32_t c) {
    if (c < 0x80) {
        return c >= 'A' && c <= 'Z';
    }
    return u_isUUppercase(static_cast<UChar32>(c));
}

bool is_ascii_punctuation(char32_t c) {
    return c > 0x20 && c < 0x7F && !is_alphanumeric(c);
}

std::string to_lower(std::string_view text) {
    if (is_ascii(text)) {
        return to_lower_ascii(text);
    }
    return map_case(text, ucasemap_utf8ToLower);
}

std::string to_upper(std::string_view text) {
    if (is_ascii(text)) {
        std::string out(text);
        for (char& ch : out) {
            if (ch >= 'a' && ch <= 'z') {
                ch = static_cast<char>(ch - 'a' + 'A');
            }
        }
        return out;
    }
    return map_case(text, ucasemap_utf8ToUpper);
}

std::string upper_first(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    std::size_t at = 0;
    next_char(text, at);
    return to_upper(text.substr(0, at)) + std::string(text.substr(at));
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    const auto lower = [](char ch) { return (ch >= 'A' && ch <= 'Z') ? ch - 'A' + 'a' : ch; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t word_start = 0;
    bool in_word = false;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const bool space = is_white_space(next_char(text, at));
        if (space && in_word) {
            words.push_back(text.substr(word_start, start - word_start));
            in_word = false;
        } else if (!space && !in_word) {
            word_start = start;
            in_word = true;
        }
    }
    if (in_word) {
        words.push_back(text.substr(word_start));
    }
    return words;
}

std::size_t word_count(std::string_view text) {
    return split_white_space(text).size();
}

std::string join(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        out += pieces[i];
    }
    return out;
}

std::string remove_zero_width(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const char32_t c = next_char(text, at);
        if (c != 0x200B && c != 0x200C && c != 0x200D && c != 0xFEFF) {
            out += text.substr(start, at - start);
        }
    }
    return out;
}

}  // namespace wim_dax::text_rules
