#include "text_rules/word_similarity.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "platform/text/utf8.h"

namespace wim_dax::text_rules {
namespace {

// '0' for vowels (which separate equal codes), 0 for h and w (which do not).
char soundex_digit(char letter) {
    switch (letter) {
        case 'b':
        case 'f':
        case 'p':
        case 'v':
            return '1';
        case 'c':
        case 'g':
        case 'j':
        case 'k':
        case 'q':
        case 's':
        case 'x':
        case 'z':
            return '2';
        case 'd':
        case 't':
            return '3';
        case 'l':
            return '4';
        case 'm':
        case 'n':
            return '5';
        case 'r':
            return '6';
        case 'h':
        case 'w':
            return 0;
        default:
            return '0';
    }
}

}  // namespace

std::u32string decode_chars(std::string_view text) {
    std::u32string chars;
    chars.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        chars.push_back(text::next_char(text, at));
    }
    return chars;
}

std::size_t levenshtein_distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row;
    const std::u32string left = decode_chars(a);
    const std::u32string right = decode_chars(b);
    return bounded_levenshtein_distance(left, right, std::max(left.size(), right.size()), row);
}

std::size_t bounded_levenshtein_distance(std::u32string_view a, std::u32string_view b,
                                         std::size_t limit, std::vector<std::size_t>& row) {
    row.resize(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        std::size_t smallest = row[0];
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const std::size_t substitution = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, substitution});
            diagonal = above;
            smallest = std::min(smallest, row[j]);
        }
        // Values along a row never fall in later rows.
        if (smallest > limit) {
            return limit + 1;
        }
    }
    return row[b.size()];
}

std::size_t damerau_levenshtein_distance(std::u32string_view a, std::u32string_view b) {
    // Lowrance and Wagner's table with one border row and column of "infinity".
    const std::size_t infinity = a.size() + b.size();
    const std::size_t width = b.size() + 2;
    std::vector<std::size_t> d((a.size() + 2) * width, 0);
    auto at = [&](std::size_t i, std::size_t j) -> std::size_t& { return d[i * width + j]; };
    at(0, 0) = infinity;
    for (std::size_t i = 0; i <= a.size(); ++i) {
        at(i + 1, 0) = infinity;
        at(i + 1, 1) = i;
    }
    for (std::size_t j = 0; j <= b.size(); ++j) {
        at(0, j + 1) = infinity;
        at(1, j + 1) = j;
    }
    std::unordered_map<char32_t, std::size_t> last_row;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t last_match_column = 0;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const auto found = last_row.find(b[j - 1]);
            const std::size_t i1 = found == last_row.end() ? 0 : found->second;
            const std::size_t j1 = last_match_column;
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            if (cost == 0) {
                last_match_column = j;
            }
            at(i + 1, j + 1) = std::min({at(i, j) + cost, at(i + 1, j) + 1, at(i, j + 1) + 1,
                                         at(i1, j1) + (i - i1 - 1) + 1 + (j - j1 - 1)});
        }
        last_row[a[i - 1]] = i;
    }
    return at(a.size() + 1, b.size() + 1);
}

std::string soundex(std::string_view word) {
    std::string letters;
    for (const char ch : word) {
        if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) {
            letters += static_cast<char>(ch | 0x20);
        }
    }
    if (letters.empty()) {
        return {};
    }
    std::string code(1, static_cast<char>(letters[0] - 'a' + 'A'));
    char previous = soundex_digit(letters[0]);
    for (std::size_t i = 1; i < letters.size() && code.size() < 4; ++i) {
        const char digit = soundex_digit(letters[i]);
        if (digit == 0) {
            continue;
        }
        if (digit != '0' && digit != previous) {
            code += digit;
        }
        previous = digit;
    }
    code.resize(4, '0');
    return code;
}

}  // namespace wim_dax::text_rules
