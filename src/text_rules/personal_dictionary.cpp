#include "text_rules/personal_dictionary.h"

#include <algorithm>
#include <set>

#include "platform/text/char_class.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "platform/text/utf8.h"
#include "platform/text/words.h"

namespace wim_dax::text_rules {
namespace {

using settings::DictionaryEntry;

// The word key (alphanumeric characters of each word, empty words dropped) and the compact
// key (all alphanumeric characters) of a text.
struct Keys {
    std::string words;
    std::string compact;
};

std::string alphanumeric_only(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        if (text::is_alphanumeric(text::next_char(text, at))) {
            out += text.substr(start, at - start);
        }
    }
    return out;
}

std::string fold(std::string_view text) {
    return text::to_lower(text::to_upper(text));
}

Keys keys_of(std::string_view text, bool case_sensitive) {
    Keys keys;
    for (const std::string_view word : text::split_white_space(text)) {
        const std::string kept = alphanumeric_only(word);
        if (kept.empty()) {
            continue;
        }
        if (!keys.words.empty()) {
            keys.words += ' ';
        }
        keys.words += kept;
        keys.compact += kept;
    }
    if (!case_sensitive) {
        keys.words = fold(keys.words);
        keys.compact = fold(keys.compact);
    }
    return keys;
}

struct PreparedEntry {
    const DictionaryEntry* entry;
    Keys keys;
    std::size_t window;
};

std::vector<PreparedEntry> prepare(const std::vector<DictionaryEntry>& entries) {
    std::vector<PreparedEntry> prepared;
    for (const DictionaryEntry& entry : entries) {
        Keys keys = keys_of(entry.spoken, entry.case_sensitive);
        if (keys.words.empty() || text::is_blank(entry.written)) {
            continue;
        }
        const std::size_t window = text::word_count(keys.words);
        prepared.push_back({&entry, std::move(keys), window});
    }
    return prepared;
}

bool matches(const PreparedEntry& candidate, const Keys& kept, const Keys& folded) {
    const Keys& window = candidate.entry->case_sensitive ? kept : folded;
    if (window.words == candidate.keys.words) {
        return true;
    }
    return !candidate.entry->exact_only && !window.compact.empty() &&
           window.compact == candidate.keys.compact;
}

bool not_alphanumeric(char32_t c) {
    return !text::is_alphanumeric(c);
}

std::string leading_marks(std::string_view word) {
    return std::string(
        word.substr(0, word.size() - text::trim_start_if(word, not_alphanumeric).size()));
}

std::string trailing_marks(std::string_view word) {
    return std::string(word.substr(text::trim_end_if(word, not_alphanumeric).size()));
}

}  // namespace

DictionaryPass apply_personal_dictionary(std::string_view text,
                                         const std::vector<DictionaryEntry>& entries) {
    if (entries.empty() || text::is_blank(text)) {
        return {std::string(text), {}};
    }
    const std::vector<PreparedEntry> prepared = prepare(entries);
    std::size_t widest = 0;
    for (const PreparedEntry& entry : prepared) {
        widest = std::max(widest, entry.window);
    }
    const std::vector<std::string_view> words = text::split_white_space(text);
    std::vector<std::string> pieces;
    std::set<std::string> hits;
    for (std::size_t p = 0; p < words.size();) {
        const PreparedEntry* winner = nullptr;
        std::size_t size = std::min(widest, words.size() - p);
        for (; size > 0; --size) {
            std::string window(words[p]);
            for (std::size_t i = 1; i < size; ++i) {
                window += ' ';
                window += words[p + i];
            }
            const Keys kept = keys_of(window, true);
            const Keys folded = keys_of(window, false);
            for (const PreparedEntry& entry : prepared) {
                if (entry.window == size && matches(entry, kept, folded) &&
                    (winner == nullptr || entry.entry->priority > winner->entry->priority)) {
                    winner = &entry;
                }
            }
            if (winner != nullptr) {
                break;
            }
        }
        if (winner == nullptr) {
            pieces.emplace_back(words[p]);
            ++p;
            continue;
        }
        pieces.push_back(leading_marks(words[p]) + winner->entry->written +
                         trailing_marks(words[p + size - 1]));
        hits.insert(winner->entry->written);
        p += size;
    }
    return {text::join(pieces, " "), {hits.begin(), hits.end()}};
}

}  // namespace wim_dax::text_rules
