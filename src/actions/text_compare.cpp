/*
 * Splits dictated text into lines or words and reduces it to forms that can be compared despite
 * differences in spacing and ASCII case. The functions keep no state, and the cue search builds on
 * the normalised form and the substring search.
 */
#include "actions/text_compare.h"

#include <unordered_set>

#include "platform/text/char_class.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "platform/text/words.h"

namespace wim_dax::actions {

// The views point into the given text, which must outlive them. "a\r\nb\n" gives "a" and "b":
// after the second break the start equals the size and the loop ends without an empty third line.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // The last line has no break after it, so a "\r" at its end is kept.
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool has_line_starting_with(std::string_view text,
                            std::initializer_list<std::string_view> markers) {
    for (const std::string_view line : split_lines(text)) {
        const std::string_view rest = text::trim_start(line);
        for (const std::string_view marker : markers) {
            if (rest.starts_with(marker)) {
                return true;
            }
        }
    }
    return false;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts) {
    for (const std::string_view part : parts) {
        if (contains(text, part)) {
            return true;
        }
    }
    return false;
}

std::string normalize_for_compare(std::string_view text) {
    std::string out;
    for (const std::string_view word : text::split_white_space(text)) {
        if (!out.empty()) {
            out += ' ';
        }
        out += word;
    }
    return text::to_lower_ascii(out);
}

std::vector<std::string> comparison_tokens(std::string_view text) {
    std::vector<std::string> tokens;
    for (const std::string_view word : text::split_white_space(text)) {
        // Only the ends are stripped: "Don't," becomes "don't", and "--" becomes an empty token
        // that keeps its place in the list.
        tokens.push_back(text::to_lower_ascii(text::trim_if(word, text::is_ascii_punctuation)));
    }
    return tokens;
}

double word_overlap(std::string_view reference, std::string_view candidate) {
    const std::vector<std::string_view> words = text::split_white_space(reference);
    // Without this an empty reference would divide zero by zero.
    if (words.empty()) {
        return 0.0;
    }
    std::unordered_set<std::string> present;
    for (const std::string_view word : text::split_white_space(candidate)) {
        present.insert(text::to_lower_ascii(word));
    }
    // Reference "the cat the dog" against candidate "The cat" finds "the", "cat" and "the" again,
    // so 3 of 4 words, 0.75. Punctuation is not stripped here, so "dog." and "dog" differ.
    std::size_t found = 0;
    for (const std::string_view word : words) {
        found += present.contains(text::to_lower_ascii(word)) ? 1 : 0;
    }
    return static_cast<double>(found) / static_cast<double>(words.size());
}

// Normalising first lets a cue match across line breaks: "Monday, no,\nTuesday" becomes "monday,
// no, tuesday", which contains ", no, ". Cues must therefore be written in lower case with single
// spaces.
bool has_self_correction_cue(std::string_view text) {
    return contains_any(
        normalize_for_compare(text),
        {"scratch that", "i mean",    "correction", "actually",  "wait no",   "no wait",  "rather",
         "no sorry",     ", no, ",    ". no, ",     "? no, ",    "! no, ",    "; no, ",   ": no, ",
         ", sorry, ",    ". sorry, ", "? sorry, ",  "! sorry, ", "; sorry, ", ": sorry, "});
}

}  // namespace wim_dax::actions
