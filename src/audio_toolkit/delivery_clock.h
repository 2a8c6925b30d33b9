#pragma once

// How far an input stream's delivery has come, from the count of its samples against the clock:
// a stream that heard from `since` on has delivered what it heard at a moment once it has
// delivered as many samples as the clock counts from `since` to that moment. A stream that starts
// delivering late, stalls, or holds its sound back in a buffer is behind by as much.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace wim_dax::audio_toolkit {

class DeliveryClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    DeliveryClock(std::uint32_t rate, TimePoint since) : rate_(rate), since_(since) {}

    void delivered(std::size_t samples) { samples_ += samples; }
    // Counts from `since` on, as if the stream had started then.
    void restart(TimePoint since);
    // Whether what was heard at `moment` has been delivered.
    bool has_reached(TimePoint moment) const;
    TimePoint since() const { return since_; }

private:
    std::uint32_t rate_;
    TimePoint since_;
    std::uint64_t samples_ = 0;
};

}  // namespace wim_dax::audio_toolkit
