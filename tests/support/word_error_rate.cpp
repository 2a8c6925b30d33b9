/*
 * Reduces both texts to lists of lower-case words, counts the fewest word edits that turn one list
 * into the other, and divides by the reference length. Equal lists give 0, and a hypothesis with
 * many extra words can go above 1.
 */
#include "support/word_error_rate.h"

#include <algorithm>
#include <cctype>
#include <numeric>

namespace wim_dax::test {

std::vector<std::string> normalized_words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    const auto flush = [&] {
        // Drops closing quotes: "dogs'" is stored as "dogs".
        while (!word.empty() && word.back() == '\'')
            word.pop_back();
        if (!word.empty())
            words.push_back(std::exchange(word, {}));
    };
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up belong to UTF-8 characters, so "café" stays one word.
        if (std::isalnum(byte) || byte >= 0x80) {
            word += static_cast<char>(std::tolower(byte));
        } else if (c == '\'' && !word.empty()) {
            word += c;
        } else {
            flush();
        }
    }
    flush();
    return words;
}

double word_error_rate(std::string_view reference, std::string_view hypothesis) {
    const auto ref = normalized_words(reference);
    const auto hyp = normalized_words(hypothesis);
    // An empty reference would divide by zero below.
    if (ref.empty())
        return hyp.empty() ? 0.0 : 1.0;
    // One row of the edit-distance table at a time.
    std::vector<std::size_t> row(hyp.size() + 1);
    std::iota(row.begin(), row.end(), std::size_t{0});
    for (std::size_t i = 1; i <= ref.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= hyp.size(); ++j) {
            // Keeps the previous row's value before it is overwritten; it is the diagonal for j +
            // 1. For {a, b} against {a, c} the rows are 0 1 2, 1 0 1, 2 1 1, so the rate is 1/2.
            const std::size_t above = row[j];
            row[j] = std::min(
                {above + 1, row[j - 1] + 1, diagonal + (ref[i - 1] == hyp[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return static_cast<double>(row.back()) / static_cast<double>(ref.size());
}

}  // namespace wim_dax::test
