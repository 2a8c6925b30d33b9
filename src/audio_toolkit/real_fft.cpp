#include "audio_toolkit/real_fft.h"

#include <fftw3.h>

#include <mutex>
#include <new>

namespace wim_dax::audio_toolkit {
namespace {

// FFTW's planner is not thread-safe; only executing a plan is.
std::mutex& planner_mutex() {
    static std::mutex mutex;
    return mutex;
}

struct FreeBuffer {
    void operator()(void* buffer) const { fftwf_free(buffer); }
};

template <typename T>
std::unique_ptr<T[], FreeBuffer> allocate(std::size_t count) {
    auto* buffer = static_cast<T*>(fftwf_malloc(sizeof(T) * count));
    if (buffer == nullptr) {
        throw std::bad_alloc();
    }
    return std::unique_ptr<T[], FreeBuffer>(buffer);
}

struct DestroyPlan {
    void operator()(fftwf_plan_s* plan) const {
        std::lock_guard lock(planner_mutex());
        fftwf_destroy_plan(plan);
    }
};
using Plan = std::unique_ptr<fftwf_plan_s, DestroyPlan>;

Plan checked(fftwf_plan plan) {
    if (plan == nullptr) {
        throw std::bad_alloc();
    }
    return Plan(plan);
}

}  // namespace

struct RealFft::Plans {
    explicit Plans(std::size_t points)
        : n(points),
          signal(allocate<float>(points)),
          spectrum(allocate<fftwf_complex>(points / 2 + 1)) {
        std::lock_guard lock(planner_mutex());
        const int size = static_cast<int>(points);
        forward = checked(fftwf_plan_dft_r2c_1d(size, signal.get(), spectrum.get(), FFTW_ESTIMATE));
        inverse = checked(fftwf_plan_dft_c2r_1d(size, spectrum.get(), signal.get(), FFTW_ESTIMATE));
    }

    std::size_t n;
    std::unique_ptr<float[], FreeBuffer> signal;
    std::unique_ptr<fftwf_complex[], FreeBuffer> spectrum;
    Plan forward;
    Plan inverse;
};

RealFft::RealFft(std::size_t n) : plans_(std::make_unique<Plans>(n)) {}
RealFft::RealFft(RealFft&&) noexcept = default;
RealFft& RealFft::operator=(RealFft&&) noexcept = default;
RealFft::~RealFft() = default;

std::span<float> RealFft::signal() {
    return {plans_->signal.get(), plans_->n};
}

std::span<std::complex<float>> RealFft::spectrum() {
    return {reinterpret_cast<std::complex<float>*>(plans_->spectrum.get()), plans_->n / 2 + 1};
}

void RealFft::forward() {
    fftwf_execute(plans_->forward.get());
}

void RealFft::inverse() {
    fftwf_execute(plans_->inverse.get());
}

}  // namespace wim_dax::audio_toolkit
