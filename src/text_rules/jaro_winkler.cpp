/*
 * Scores the likeness of two texts from 0 to 1. Equal characters near each other are paired, pairs
 * out of order are counted, and a shared beginning raises the result. For "martha" and "marhta"
 * all six characters pair up with two out of place, giving a Jaro value of 0.944; the common "mar"
 * lifts it to 0.961.
 */
#include "text_rules/jaro_winkler.h"

#include <algorithm>
#include <vector>

namespace wim_dax::text_rules {
namespace {

double jaro(std::u32string_view a, std::u32string_view b) {
    if (a.empty() && b.empty()) {
        return 1.0;
    }
    if (a.empty() || b.empty()) {
        return 0.0;
    }
    // Half the longer length less one: 2 for six characters. The inner maximum keeps the unsigned
    // subtraction from wrapping when both texts have one character.
    const std::size_t reach = std::max<std::size_t>(std::max(a.size(), b.size()) / 2, 1) - 1;
    std::vector<bool> a_matched(a.size(), false);
    std::vector<bool> b_matched(b.size(), false);
    std::size_t matches = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::size_t from = i > reach ? i - reach : 0;
        const std::size_t to = std::min(i + reach + 1, b.size());
        for (std::size_t j = from; j < to; ++j) {
            // A character of `b` is used up by its first partner, so "aaa" against "a" counts one
            // match.
            if (!b_matched[j] && a[i] == b[j]) {
                a_matched[i] = b_matched[j] = true;
                ++matches;
                break;
            }
        }
    }
    if (matches == 0) {
        return 0.0;
    }
    std::size_t transpositions = 0;
    for (std::size_t i = 0, j = 0; i < a.size(); ++i) {
        if (!a_matched[i]) {
            continue;
        }
        // Needs no bounds check: both sides carry the same number of marks, so a marked `b`
        // character remains for each marked one in `a`.
        while (!b_matched[j]) {
            ++j;
        }
        // Two swapped characters count twice here, hence the halving below.
        transpositions += a[i] != b[j] ? 1 : 0;
        ++j;
    }
    const double m = static_cast<double>(matches);
    return (m / static_cast<double>(a.size()) + m / static_cast<double>(b.size()) +
            (m - static_cast<double>(transpositions) / 2.0) / m) /
           3.0;
}

}  // namespace

double jaro_winkler(std::u32string_view a, std::u32string_view b) {
    const double similarity = jaro(a, b);
    if (similarity <= 0.7) {
        return similarity;
    }
    std::size_t prefix = 0;
    while (prefix < 4 && prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) {
        ++prefix;
    }
    // Closes at most 0.4 of the gap to 1, so the result can't exceed 1.
    return similarity + 0.1 * static_cast<double>(prefix) * (1.0 - similarity);
}

}  // namespace wim_dax::text_rules
