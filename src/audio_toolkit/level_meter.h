#pragma once

// Sixteen band levels between 0 and 1 (400 Hz to 4000 Hz, lowest first) from the raw microphone
// signal, one vector each time 512 samples have gathered.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "audio_toolkit/real_fft.h"

namespace wim_dax::audio_toolkit {

using LevelCallback = std::function<void(std::vector<float>)>;

class LevelMeter {
public:
    static constexpr std::size_t kWindowLen = 512;
    static constexpr std::size_t kBands = 16;
    using Band = std::pair<std::size_t, std::size_t>;  // start and end bin, end exclusive

    explicit LevelMeter(std::uint32_t capture_rate);

    void push_chunk(std::span<const float> chunk, const LevelCallback& callback);
    void clear() { buffer_.clear(); }

    const std::array<Band, kBands>& bands() const { return bands_; }

private:
    std::vector<float> levels();

    std::array<float, kWindowLen> window_{};
    std::array<Band, kBands> bands_{};
    RealFft fft_;
    std::vector<float> buffer_;
};

// The bins each band reads at a capture rate.
std::array<LevelMeter::Band, LevelMeter::kBands> level_bands(std::uint32_t capture_rate);

}  // namespace wim_dax::audio_toolkit
