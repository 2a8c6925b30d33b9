#pragma once

// The 16 kHz frames an open stream heard while no recording ran, the newest of them up to a span,
// each with the moment it was complete: the beginning a recording takes from before its start, so
// that a word begun as the keys went down is heard whole.

#include <chrono>
#include <cstddef>
#include <deque>
#include <span>
#include <vector>

namespace wim_dax::audio_toolkit {

struct RecentFrame {
    std::vector<float> frame;
    // The same moment before enhancement; empty without an enhancer.
    std::vector<float> plain;
    std::chrono::steady_clock::time_point heard;
};

class RecentFrames {
public:
    explicit RecentFrames(std::chrono::milliseconds span) : span_(span) {}

    // Frames older than the span before `heard` go.
    void push(std::span<const float> frame, std::span<const float> plain,
              std::chrono::steady_clock::time_point heard);
    // The frames completed at or after `since`, oldest first; none are kept afterwards.
    std::vector<RecentFrame> take_since(std::chrono::steady_clock::time_point since);

private:
    std::chrono::milliseconds span_;
    std::deque<RecentFrame> frames_;
};

}  // namespace wim_dax::audio_toolkit
