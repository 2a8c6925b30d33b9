/*
 * Decodes UTF-8 into code points and maps each to the X key symbol that types it, with no state
 * between calls.
 */
#include "platform/input_synthesis/text_keysyms.h"

#include <X11/keysym.h>

namespace wim_dax::input_synthesis {

std::vector<char32_t> code_points(std::string_view text) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // Leads below 0xC2 are stray continuation bytes or overlong forms. They cost one byte, as
        // does a sequence cut off by the end of the text.
        if (lead >= 0x80 && (lead < 0xC2 || lead > 0xF4 || i + length > text.size())) {
            points.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        // The mask keeps the lead's payload bits: 0xC3 0xA9 gives 3, then (3 << 6) | 0x29 = 0xE9.
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        bool valid = true;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = valid && (next & 0xC0) == 0x80;
            point = (point << 6) | (next & 0x3F);
        }
        points.push_back(valid ? point : U'\uFFFD');
        i += valid ? length : 1;
    }
    return points;
}

std::uint32_t keysym_for(char32_t point) {
    if (point == U'\n')
        return XK_Return;
    if (point == U'\t')
        return XK_Tab;
    if ((point >= 0x20 && point < 0x7F) || (point >= 0xA0 && point <= 0xFF))
        return point;
    return 0x01000000 | point;
}

}  // namespace wim_dax::input_synthesis
