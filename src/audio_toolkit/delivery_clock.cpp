/*
 * Compares the samples delivered with those due by the clock.
 */
#include "audio_toolkit/delivery_clock.h"

namespace wim_dax::audio_toolkit {

void DeliveryClock::restart(TimePoint since) {
    since_ = since;
    samples_ = 0;
}

bool DeliveryClock::has_reached(TimePoint moment) const {
    // Returning here also keeps a negative span out of the unsigned arithmetic below.
    if (moment <= since_) {
        return true;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(moment - since_);
    // At 16000 Hz, 250 ms make 4000 samples due.
    const auto due = static_cast<std::uint64_t>(elapsed.count()) * rate_ / 1'000'000;
    return samples_ >= due;
}

}  // namespace wim_dax::audio_toolkit
