/*
 * Builds the fixed header that precedes mono 16-bit samples, writing each number byte by byte so
 * the result does not depend on the machine's byte order.
 */
#include "audio_toolkit/wav_header.h"

namespace wim_dax::audio_toolkit {

void append_le16(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void append_le32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

std::string pcm16_mono_wav_header(std::uint32_t sample_rate, std::uint32_t data_bytes) {
    std::string out = "RIFF";
    // Counts everything after these first 8 bytes: 44 - 8 = 36, plus the samples.
    append_le32(out, 36 + data_bytes);
    out += "WAVEfmt ";
    append_le32(out, 16);
    append_le16(out, 1);  // linear PCM
    append_le16(out, 1);  // mono
    append_le32(out, sample_rate);
    // Bytes per second at 2 bytes a sample: 16000 Hz gives 32000.
    append_le32(out, sample_rate * 2);
    append_le16(out, 2);
    append_le16(out, 16);
    out += "data";
    append_le32(out, data_bytes);
    return out;
}

}  // namespace wim_dax::audio_toolkit
