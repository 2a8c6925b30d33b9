/*
 * Computes the squared magnitudes of a real frame's DFT with a plan bound to two buffers of its
 * own. A caller writes samples into the span from input(), then compute() runs the plan and reads
 * the output buffer. The plan is made and destroyed under a process-wide lock, while executing it
 * takes none.
 */
#include "stt/engines/power_spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>

namespace wim_dax::stt::engines {
namespace {

// FFTW's planner is not thread-safe: making and destroying plans goes through one lock.
std::mutex& planner_lock() {
    static std::mutex lock;
    return lock;
}

// Memory from fftwf_alloc_* must go back through fftwf_free, not delete.
struct FftwFree {
    void operator()(void* memory) const { fftwf_free(memory); }
};

}  // namespace

struct PowerSpectrum::Plan {
    std::unique_ptr<float, FftwFree> input;
    std::unique_ptr<fftwf_complex, FftwFree> output;
    fftwf_plan plan = nullptr;

    explicit Plan(std::size_t length)
        : input(fftwf_alloc_real(length)), output(fftwf_alloc_complex(length / 2 + 1)) {
        // The buffers already exist here, as the plan keeps their addresses for every later
        // execution.
        const std::lock_guard guard(planner_lock());
        plan = fftwf_plan_dft_r2c_1d(static_cast<int>(length), input.get(), output.get(),
                                     FFTW_ESTIMATE);
    }
    // The body runs before the members are destroyed, so the plan goes before its buffers.
    ~Plan() {
        const std::lock_guard guard(planner_lock());
        fftwf_destroy_plan(plan);
    }
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;
};

PowerSpectrum::PowerSpectrum(std::size_t length)
    : length_(length), plan_(std::make_unique<Plan>(length)) {
    // FFTW's allocation is uninitialised; zeros make a compute() before any input well defined.
    std::fill_n(plan_->input.get(), length_, 0.0f);
}

PowerSpectrum::~PowerSpectrum() = default;
// Moving hands over the Plan pointer alone, so the buffers stay where the plan expects them.
PowerSpectrum::PowerSpectrum(PowerSpectrum&&) noexcept = default;
PowerSpectrum& PowerSpectrum::operator=(PowerSpectrum&&) noexcept = default;

std::span<float> PowerSpectrum::input() {
    return {plan_->input.get(), length_};
}

void PowerSpectrum::compute(std::span<float> power) {
    fftwf_execute(plan_->plan);
    const fftwf_complex* spectrum = plan_->output.get();
    for (std::size_t k = 0; k < bins(); ++k) {
        power[k] = spectrum[k][0] * spectrum[k][0] + spectrum[k][1] * spectrum[k][1];
    }
}

}  // namespace wim_dax::stt::engines
