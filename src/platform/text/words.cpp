/*
 * Splitting and counting both run for_each_word, so the count matches the list's size.
 */
#include "platform/text/words.h"

namespace wim_dax::text {

std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> words;
    // The views point into the memory behind `text`, which must outlive them.
    for_each_word(text, [&](std::string_view word) { words.push_back(word); });
    return words;
}

std::size_t word_count(std::string_view text) {
    std::size_t count = 0;
    for_each_word(text, [&](std::string_view) { ++count; });
    return count;
}

std::string join(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // Empty pieces keep their separators: "a", "" and "b" joined with "," give "a,,b".
        if (i > 0) {
            out += separator;
        }
        out += pieces[i];
    }
    return out;
}

}  // namespace wim_dax::text
