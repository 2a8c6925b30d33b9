#pragma once

// The power spectrum of one real frame through FFTW: an unscaled forward DFT of a fixed length.

#include <cstddef>
#include <memory>
#include <span>

namespace wim_dax::stt::engines {

class PowerSpectrum {
public:
    explicit PowerSpectrum(std::size_t length);
    ~PowerSpectrum();
    PowerSpectrum(PowerSpectrum&&) noexcept;
    PowerSpectrum& operator=(PowerSpectrum&&) noexcept;

    std::size_t length() const { return length_; }
    std::size_t bins() const { return length_ / 2 + 1; }
    // The frame to transform: `length()` samples, kept between calls.
    std::span<float> input();
    // re² + im² of bins 0 to length/2 of the current input, written to `power` (bins() values).
    void compute(std::span<float> power);

private:
    struct Plan;
    std::size_t length_;
    std::unique_ptr<Plan> plan_;
};

}  // namespace wim_dax::stt::engines
