#include "platform/native_bridge/bridge_words.h"

#include <unicode/uchar.h>

#include "platform/text/utf8.h"

namespace wim_dax::platform::native_bridge {
namespace {

// The byte ranges of the runs between white space.
template <typename Visit>
void for_each_run(std::string_view text, Visit visit) {
    std::size_t start = std::string_view::npos;
    for (std::size_t at = 0; at < text.size();) {
        const text::Utf8Char c = text::decode_utf8_at(text, at);
        const bool space = c.valid && u_isUWhiteSpace(static_cast<UChar32>(c.code)) != 0;
        if (space && start != std::string_view::npos) {
            visit(text.substr(start, at - start));
            start = std::string_view::npos;
        } else if (!space && start == std::string_view::npos) {
            start = at;
        }
        at += c.length;
    }
    if (start != std::string_view::npos) {
        visit(text.substr(start));
    }
}

}  // namespace

std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    for_each_run(text, [&](std::string_view word) { words.push_back(word); });
    return words;
}

std::string first_words(const std::vector<std::string_view>& words, std::size_t count) {
    std::string joined;
    for (std::size_t i = 0; i < count && i < words.size(); ++i) {
        if (i > 0) {
            joined += ' ';
        }
        joined += words[i];
    }
    return joined;
}

std::string_view trim_white_space(std::string_view text) {
    const std::vector<std::string_view> words = split_words(text);
    if (words.empty()) {
        return {};
    }
    const auto begin = static_cast<std::size_t>(words.front().data() - text.data());
    const auto end =
        static_cast<std::size_t>(words.back().data() + words.back().size() - text.data());
    return text.substr(begin, end - begin);
}

}  // namespace wim_dax::platform::native_bridge
