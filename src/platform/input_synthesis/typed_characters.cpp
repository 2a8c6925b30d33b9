/*
 * Splits text into code points through text::next_char() and gives each the X key symbol that
 * types it.
 */
#include "platform/input_synthesis/typed_characters.h"

#include "platform/text/utf8.h"

namespace wim_dax::input_synthesis {

std::vector<char32_t> code_points(std::string_view text) {
    std::vector<char32_t> points;
    for (std::size_t at = 0; at < text.size();) {
        // next_char() has to move `at` onward, since the loop has no step itself.
        points.push_back(text::next_char(text, at));
    }
    return points;
}

std::uint32_t keysym_for(char32_t point) {
    if (point == U'\n')
        return 0xff0d;  // Return
    if (point == U'\t')
        return 0xff09;  // Tab
    if ((point >= 0x20 && point < 0x7F) || (point >= 0xA0 && point <= 0xFF))
        return point;
    // U+20AC becomes 0x010020AC.
    return 0x01000000 | point;
}

}  // namespace wim_dax::input_synthesis
