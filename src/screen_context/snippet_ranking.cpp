#include "screen_context/snippet_ranking.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <set>

#include "platform/text/char_class.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "platform/text/utf8.h"
#include "platform/text/words.h"

namespace wim_dax::screen_context {
namespace {

// IEEE total order as an unsigned key, so that the sort's comparator is a strict weak order
// even for NaN scores.
std::uint32_t total_order_key(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

float score_of(const NativeScreenContextSnippet& snippet, float bonus) {
    const auto y = static_cast<float>(snippet.y);
    const auto height = static_cast<float>(snippet.height);
    const auto x = static_cast<float>(snippet.x);
    const auto width = static_cast<float>(snippet.width);
    return 5.0f * (y + 0.5f * height) + 8.0f * (1.0f - std::fabs(x + 0.5f * width - 0.5f)) +
           100.0f * snippet.confidence + bonus;
}

std::vector<ContextSnippet> scored(const std::vector<NativeScreenContextSnippet>& raw) {
    std::map<std::string, std::uint32_t> counts;
    for (const NativeScreenContextSnippet& snippet : raw) {
        for (std::string& word : significant_words(snippet.text)) {
            ++counts[std::move(word)];
        }
    }
    std::vector<ContextSnippet> out;
    for (const NativeScreenContextSnippet& snippet : raw) {
        const std::string_view text = text::trim(snippet.text);
        if (text.empty()) {
            continue;
        }
        float bonus = 0.0f;
        for (const std::string& word : significant_words(text)) {
            const std::uint32_t count = counts[word];
            if (count >= 2) {
                bonus += 1.5f * static_cast<float>(count);
            }
        }
        out.push_back({.text = std::string(text),
                       .confidence = snippet.confidence,
                       .score = score_of(snippet, bonus)});
    }
    return out;
}

std::vector<ContextSnippet> within_budget(std::vector<ContextSnippet> snippets,
                                          std::uint32_t token_budget) {
    std::size_t remaining = std::max<std::uint32_t>(token_budget, 1);
    std::vector<ContextSnippet> kept;
    for (ContextSnippet& snippet : snippets) {
        const std::vector<std::string_view> words = text::split_white_space(snippet.text);
        if (words.empty()) {
            continue;
        }
        if (words.size() <= remaining) {
            remaining -= words.size();
            kept.push_back(std::move(snippet));
            continue;
        }
        if (remaining > 0) {
            snippet.text =
                text::join(std::vector<std::string>(words.begin(), words.begin() + remaining), " ");
            kept.push_back(std::move(snippet));
        }
        break;
    }
    return kept;
}

}  // namespace

std::vector<std::string> significant_words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t run_start = 0;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t start = at;
        const bool inside = at < text.size() && text::is_alphanumeric(text::next_char(text, at));
        if (inside) {
            continue;
        }
        if (start - run_start >= 4) {
            words.push_back(text::to_lower_ascii(text.substr(run_start, start - run_start)));
        }
        at = std::max(at, start + 1);
        run_start = at;
    }
    return words;
}

std::vector<ContextSnippet> rank_snippets(const std::vector<NativeScreenContextSnippet>& raw,
                                          std::uint32_t token_budget) {
    std::vector<ContextSnippet> snippets = scored(raw);
    std::ranges::stable_sort(snippets, std::greater<>{},
                             [](const ContextSnippet& s) { return total_order_key(s.score); });
    std::set<std::string> seen;
    std::erase_if(snippets, [&](const ContextSnippet& snippet) {
        return !seen.insert(text::to_lower_ascii(snippet.text)).second;
    });
    return within_budget(std::move(snippets), token_budget);
}

}  // namespace wim_dax::screen_context
