#pragma once

// Trimming: of Unicode white space (the White_Space property, what every text the user or a
// model writes needs), or of ASCII white space alone (for machine formats and logs).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/char_class.h"
#include "platform/text/utf8.h"

namespace wim_dax::text {

// The text without the ASCII white space (space, tab, line breaks, form feed, vertical tab)
// at both ends, or at its end only.
std::string_view trim_ascii(std::string_view text);
std::string_view trim_ascii_end(std::string_view text);

// Removes characters for which `drop` holds, at the start, the end or both ends.
template <typename Pred>
std::string_view trim_start_if(std::string_view text, Pred drop) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t next = at;
        if (!drop(next_char(text, next))) {
            break;
        }
        at = next;
    }
    return text.substr(at);
}

template <typename Pred>
std::string_view trim_end_if(std::string_view text, Pred drop) {
    std::size_t end = text.size();
    while (end > 0) {
        const std::size_t start = previous_char_start(text, end);
        std::size_t at = start;
        if (!drop(next_char(text, at))) {
            break;
        }
        end = start;
    }
    return text.substr(0, end);
}

template <typename Pred>
std::string_view trim_if(std::string_view text, Pred drop) {
    return trim_end_if(trim_start_if(text, drop), drop);
}

// Without the Unicode white space at both ends, at the start or at the end.
inline std::string_view trim(std::string_view text) {
    return trim_if(text, is_white_space);
}
inline std::string_view trim_start(std::string_view text) {
    return trim_start_if(text, is_white_space);
}
inline std::string_view trim_end(std::string_view text) {
    return trim_end_if(text, is_white_space);
}
inline bool is_blank(std::string_view text) {
    return trim(text).empty();
}

// None stays none; otherwise the text trimmed of white space, or none when nothing remains.
std::optional<std::string> non_empty_trimmed(std::optional<std::string> text);

}  // namespace wim_dax::text
