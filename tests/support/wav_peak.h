#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace wim_dax::test {

// The samples of a 16-bit mono WAV file, as fractions of full scale.
inline std::vector<float> wav_samples(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const auto data = bytes.find("data");
    std::vector<float> samples;
    if (data == std::string::npos) {
        return samples;
    }
    for (std::size_t at = data + 8; at + 1 < bytes.size(); at += 2) {
        std::int16_t sample = 0;
        std::memcpy(&sample, bytes.data() + at, 2);
        samples.push_back(static_cast<float>(sample / 32768.0));
    }
    return samples;
}

// The loudest sample of a 16-bit WAV file, as a fraction of full scale.
inline double wav_peak(const std::filesystem::path& path) {
    float peak = 0.0f;
    for (const float sample : wav_samples(path)) {
        peak = std::max(peak, std::abs(sample));
    }
    return peak;
}

}  // namespace wim_dax::test
