#pragma once

// Words as the runs of characters between Unicode white space, and pieces joined back.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/char_class.h"
#include "platform/text/utf8.h"

namespace wim_dax::text {

// Calls `visit` with each run of characters between white space, in order, none empty.
template <typename Visit>
void for_each_word(std::string_view text, Visit&& visit) {
    std::size_t start = std::string_view::npos;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t here = at;
        const bool space = is_white_space(next_char(text, at));
        if (space && start != std::string_view::npos) {
            visit(text.substr(start, here - start));
            start = std::string_view::npos;
        } else if (!space && start == std::string_view::npos) {
            start = here;
        }
    }
    if (start != std::string_view::npos) {
        visit(text.substr(start));
    }
}

std::vector<std::string_view> split_white_space(std::string_view text);
std::size_t word_count(std::string_view text);

std::string join(const std::vector<std::string>& pieces, std::string_view separator);

}  // namespace wim_dax::text
