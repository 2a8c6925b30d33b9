#pragma once

// Raw 16-bit little-endian mono audio read as samples in [-1, 1].

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/process.h"

namespace wim_dax::platform::native_bridge {

inline std::vector<float> read_pcm16(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
    std::vector<float> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto low = static_cast<std::uint8_t>(bytes[2 * i]);
        const auto high = static_cast<std::uint8_t>(bytes[2 * i + 1]);
        samples[i] = static_cast<std::int16_t>(low | (high << 8)) / 32768.0f;
    }
    return samples;
}

// A 16 kHz mono recording's samples, through sox and a raw file at `raw`; none when sox fails.
inline std::vector<float> read_recording(const std::filesystem::path& wav,
                                         const std::filesystem::path& raw) {
    const auto converted = test::run_process(
        {"sox", wav.string(), "-t", "raw", "-e", "signed-integer", "-b", "16", raw.string()});
    return converted.exit_code == 0 ? read_pcm16(raw) : std::vector<float>{};
}

}  // namespace wim_dax::platform::native_bridge
