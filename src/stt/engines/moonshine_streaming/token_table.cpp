/*
 * Walks the bytes once from front to back, so a string's index in the result is its token id.
 */
#include "stt/engines/moonshine_streaming/token_table.h"

#include <cstddef>

namespace wim_dax::stt::engines::moonshine_streaming {

std::vector<std::string> parse_token_table(std::string_view bytes) {
    std::vector<std::string> table;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t length = static_cast<unsigned char>(bytes[pos++]);
        if (length >= 128) {
            if (pos >= bytes.size()) {
                break;
            }
            // Bytes 0x85 0x02 give (133 - 128) + 128 * 2 = 261.
            length = (length - 128) + 128 * static_cast<unsigned char>(bytes[pos++]);
        }
        // pos never exceeds the size here, so the subtraction cannot wrap.
        if (length > bytes.size() - pos) {
            break;
        }
        table.emplace_back(bytes.substr(pos, length));
        pos += length;
    }
    return table;
}

}  // namespace wim_dax::stt::engines::moonshine_streaming
