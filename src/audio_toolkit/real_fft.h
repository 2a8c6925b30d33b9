#pragma once

// Unnormalised forward and inverse FFTs of one real signal of n points (FFTW), planned once.
// The spectrum holds the n / 2 + 1 non-negative frequency bins; the others mirror them.

#include <complex>
#include <cstddef>
#include <memory>
#include <span>

namespace wim_dax::audio_toolkit {

class RealFft {
public:
    explicit RealFft(std::size_t n);
    RealFft(RealFft&&) noexcept;
    RealFft& operator=(RealFft&&) noexcept;
    ~RealFft();

    std::span<float> signal();
    std::span<std::complex<float>> spectrum();

    // signal -> spectrum.
    void forward();
    // spectrum -> signal, scaled by n; the spectrum is overwritten.
    void inverse();

private:
    struct Plans;
    std::unique_ptr<Plans> plans_;
};

}  // namespace wim_dax::audio_toolkit
