/*
 * Trims by decoding forwards only, and returns a view into the caller's text, which must outlive
 * it. An invalid sequence counts as text, so it stops the trimming at either end.
 */
#include "llm/ollama/unicode_trim.h"

#include "platform/text/utf8.h"

namespace wim_dax::llm::ollama {
namespace {

bool is_white_space(char32_t code) {
    return (code >= 0x09 && code <= 0x0D) || code == 0x20 || code == 0x85 || code == 0xA0 ||
           code == 0x1680 || (code >= 0x2000 && code <= 0x200A) || code == 0x2028 ||
           code == 0x2029 || code == 0x202F || code == 0x205F || code == 0x3000;
}

}  // namespace

std::string_view trim_unicode(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto next = text::decode_utf8_at(text, begin);
        if (!next.valid || !is_white_space(next.code)) {
            break;
        }
        begin += next.length;
    }
    // The end moves only past text: for "a b  " it goes to 1, waits over the blank, then stops at
    // 3. All-blank input skips this loop and gives an empty view.
    std::size_t end = begin;
    for (std::size_t pos = begin; pos < text.size();) {
        const auto next = text::decode_utf8_at(text, pos);
        pos += next.length;
        if (!next.valid || !is_white_space(next.code)) {
            end = pos;
        }
    }
    return text.substr(begin, end - begin);
}

}  // namespace wim_dax::llm::ollama
