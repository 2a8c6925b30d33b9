/*
 * Patches the four size bytes of a WAV in place so that the RIFF header agrees with the file's
 * real length.
 */
#include "tts/engines/riff_size_repair.h"

#include <array>
#include <cstdint>
#include <fstream>

namespace wim_dax::tts {

void repair_wav_riff_size(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size <= 7) {
        return;
    }
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::array<unsigned char, 8> head{};
    if (!file || !file.read(reinterpret_cast<char*>(head.data()), head.size())) {
        return;
    }
    if (head[0] != 'R' || head[1] != 'I' || head[2] != 'F' || head[3] != 'F') {
        return;
    }
    // The field is little-endian. The top byte is widened before its shift because a promoted int
    // could overflow into the sign bit. A file of 1044 bytes wants 1036, stored as 0c 04 00 00.
    const std::uint32_t stored =
        head[4] | (head[5] << 8) | (head[6] << 16) | (static_cast<std::uint32_t>(head[7]) << 24);
    const auto wanted = static_cast<std::uint32_t>(size - 8);
    if (stored == wanted) {
        return;
    }
    const std::array<char, 4> bytes = {
        static_cast<char>(wanted & 0xff), static_cast<char>((wanted >> 8) & 0xff),
        static_cast<char>((wanted >> 16) & 0xff), static_cast<char>((wanted >> 24) & 0xff)};
    // A stream that has just read must seek before it writes; offset 4 is where the size begins,
    // after the tag.
    file.seekp(4);
    file.write(bytes.data(), bytes.size());
}

}  // namespace wim_dax::tts
