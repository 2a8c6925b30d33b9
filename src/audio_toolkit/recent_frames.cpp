#include "audio_toolkit/recent_frames.h"

#include <algorithm>
#include <iterator>

namespace wim_dax::audio_toolkit {

void RecentFrames::push(std::span<const float> frame, std::span<const float> plain,
                        std::chrono::steady_clock::time_point heard) {
    frames_.push_back({.frame = std::vector<float>(frame.begin(), frame.end()),
                       .plain = std::vector<float>(plain.begin(), plain.end()),
                       .heard = heard});
    while (frames_.front().heard < heard - span_) {
        frames_.pop_front();
    }
}

std::vector<RecentFrame> RecentFrames::take_since(std::chrono::steady_clock::time_point since) {
    const auto first = std::ranges::find_if(
        frames_, [since](const RecentFrame& recent) { return recent.heard >= since; });
    std::vector<RecentFrame> taken(std::make_move_iterator(first),
                                   std::make_move_iterator(frames_.end()));
    frames_.clear();
    return taken;
}

}  // namespace wim_dax::audio_toolkit
