#include "convo/context_retrieval.h"

#include <algorithm>
#include <numeric>

#include "platform/text/char_class.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "platform/text/utf8.h"

namespace wim_dax::convo {
namespace {

constexpr std::size_t kShortestWordBytes = 3;

struct Passage {
    std::string text;
    std::size_t score = 0;
};

// A paragraph longer than the limit, cut into pieces of that many characters.
void cut_by_characters(std::string_view paragraph, std::vector<std::string>& out) {
    std::size_t start = 0;
    std::size_t at = 0;
    std::size_t count = 0;
    while (at < paragraph.size()) {
        text::next_char(paragraph, at);
        if (++count == kPassageMaxBytes) {
            out.emplace_back(paragraph.substr(start, at - start));
            start = at;
            count = 0;
        }
    }
    if (start < paragraph.size()) {
        out.emplace_back(paragraph.substr(start));
    }
}

std::vector<std::string_view> paragraphs(std::string_view content) {
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        const auto end = content.find("\n\n", start);
        if (end == std::string_view::npos) {
            pieces.push_back(content.substr(start));
            return pieces;
        }
        pieces.push_back(content.substr(start, end - start));
        start = end + 2;
    }
}

}  // namespace

std::set<std::string> keyword_set(std::string_view text) {
    std::set<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t start = at;
        std::size_t next = at;
        while (next < text.size()) {
            std::size_t after = next;
            if (!text::is_alphanumeric(text::next_char(text, after))) {
                break;
            }
            next = after;
        }
        if (next > start) {
            if (next - start >= kShortestWordBytes) {
                words.insert(text::to_lower(text.substr(start, next - start)));
            }
            at = next;
        } else {
            text::next_char(text, at);
        }
    }
    return words;
}

std::vector<std::string> split_passages(const std::string& content) {
    if (content.size() <= kPassageMaxBytes) {
        return {content};
    }
    std::vector<std::string> passages;
    std::string current;
    for (const auto paragraph : paragraphs(content)) {
        if (!current.empty() && current.size() + 2 + paragraph.size() > kPassageMaxBytes) {
            passages.emplace_back(text::trim(current));
            current.clear();
        }
        if (paragraph.size() > kPassageMaxBytes) {
            cut_by_characters(paragraph, passages);
            continue;
        }
        if (!current.empty()) {
            current += "\n\n";
        }
        current += paragraph;
    }
    if (!text::trim(current).empty()) {
        passages.emplace_back(text::trim(current));
    }
    return passages;
}

std::string labelled_piece(const std::string& label, const std::string& text) {
    return "### " + label + "\n" + text;
}

std::vector<std::string> files_context_pieces(const std::vector<ConvoContextItem>& items,
                                              std::string_view user_message) {
    const std::uint64_t total = std::accumulate(
        items.begin(), items.end(), std::uint64_t{0},
        [](std::uint64_t sum, const ConvoContextItem& item) { return sum + item.char_count; });
    std::vector<std::string> pieces;
    if (total <= kContextWholeMaxBytes) {
        for (const auto& item : items) {
            pieces.push_back(labelled_piece(item.label, item.content));
        }
        return pieces;
    }
    const auto query = keyword_set(user_message);
    std::vector<Passage> passages;
    for (const auto& item : items) {
        for (auto& text : split_passages(item.content)) {
            const auto words = keyword_set(text);
            const auto score = static_cast<std::size_t>(std::ranges::count_if(
                words, [&query](const std::string& word) { return query.contains(word); }));
            passages.push_back({labelled_piece(item.label, text), score});
        }
    }
    std::ranges::stable_sort(passages, std::greater{}, &Passage::score);
    for (auto& passage : passages) {
        if (passage.score == 0 || pieces.size() == kMostPassages) {
            break;
        }
        pieces.push_back(std::move(passage.text));
    }
    if (pieces.empty()) {
        for (std::size_t i = 0; i < items.size() && i < kWholeItemsWithoutMatch; ++i) {
            pieces.push_back(labelled_piece(items[i].label, items[i].content));
        }
    }
    return pieces;
}

}  // namespace wim_dax::convo
