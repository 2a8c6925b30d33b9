/*
 * Decodes the bytes one character at a time, copies the printable ones and spells out the others
 * byte by byte in hex.
 */
#include "platform/text/printable_bytes.h"

#include "platform/text/utf8.h"

namespace wim_dax::text {

std::string printable_bytes(std::string_view bytes) {
    constexpr std::string_view kHex = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        const Utf8Char c = decode_utf8_at(bytes, pos);
        if (c.valid && c.code >= 0x20 && (c.code < 0x7F || c.code > 0x9F)) {
            out.append(bytes.substr(pos, c.length));
        } else {
            // A C1 control takes two bytes, so U+0085 becomes \xc2\x85. The unsigned value keeps
            // the index below from going negative.
            for (const char byte : bytes.substr(pos, c.length)) {
                const auto value = static_cast<unsigned char>(byte);
                out += "\\x";
                out += kHex[value >> 4];
                out += kHex[value & 0xF];
            }
        }
        pos += c.length;
    }
    return out;
}

}  // namespace wim_dax::text
