/*
 * Trims ASCII white space by searching for the first and last byte outside a fixed set, and wraps
 * the Unicode trim for optional text.
 */
#include "platform/text/trim.h"

namespace wim_dax::text {
namespace {

constexpr std::string_view kSpace = " \t\r\n\v\f";

}  // namespace

std::string_view trim_ascii_end(std::string_view text) {
    const auto last = text.find_last_not_of(kSpace);
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string_view trim_ascii(std::string_view text) {
    const auto first = text.find_first_not_of(kSpace);
    // Blank text has to return here, since substr throws when it starts at npos.
    return first == std::string_view::npos ? std::string_view()
                                           : trim_ascii_end(text.substr(first));
}

std::optional<std::string> non_empty_trimmed(std::optional<std::string> text) {
    if (!text) {
        return std::nullopt;
    }
    const std::string_view trimmed = trim(*text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    // `trimmed` points into the parameter, which ends with the call, so the result is a copy.
    return std::string(trimmed);
}

}  // namespace wim_dax::text
