/*
 * Serialises float samples into byte strings. The 16-bit path goes through pcm16_rounded in
 * pcm16_bytes, and encode_wav puts a header before those same bytes, while f32le_bytes copies the
 * bit patterns without clamping.
 */
#include "stt/servers/wire_audio.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "audio_toolkit/wav_header.h"

namespace wim_dax::stt::servers {

constexpr std::uint32_t kSampleRate = 16000;

std::int16_t pcm16_rounded(float sample) {
    // Converting NaN to an integer is undefined, and the clamp below would not remove it.
    if (std::isnan(sample)) {
        return 0;
    }
    // 0.5 becomes 16383.5 and rounds to 16384; -1.0 becomes -32767, so -32768 never comes out.
    const float scaled = std::round(std::clamp(sample, -1.0F, 1.0F) * 32767.0F);
    return static_cast<std::int16_t>(std::clamp(scaled, -32768.0F, 32767.0F));
}

std::string f32le_bytes(std::span<const float> samples) {
    std::string out;
    out.reserve(samples.size() * 4);
    for (const float sample : samples) {
        audio_toolkit::append_le32(out, std::bit_cast<std::uint32_t>(sample));
    }
    return out;
}

std::string pcm16_bytes(std::span<const float> samples) {
    std::string out;
    out.reserve(samples.size() * 2);
    for (const float sample : samples) {
        audio_toolkit::append_le16(out, static_cast<std::uint16_t>(pcm16_rounded(sample)));
    }
    return out;
}

std::expected<std::string, std::string> encode_wav(std::span<const float> samples) {
    const std::uint64_t data_bytes = std::uint64_t{samples.size()} * 2;
    // WAV sizes are 32-bit, so the data plus its header must fit; the 64-bit product above cannot
    // wrap first.
    if (data_bytes > std::numeric_limits<std::uint32_t>::max() - audio_toolkit::kWavHeaderBytes) {
        return std::unexpected(std::string(
            "Failed to finalize WAV output: the recording is too long for a WAV file."));
    }
    std::string out =
        audio_toolkit::pcm16_mono_wav_header(kSampleRate, static_cast<std::uint32_t>(data_bytes));
    out += pcm16_bytes(samples);
    return out;
}

}  // namespace wim_dax::stt::servers
