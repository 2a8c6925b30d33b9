#include "audio_toolkit/playback/playback_queue.h"

#include <algorithm>

namespace wim_dax::audio_toolkit::playback {

void PlaybackQueue::append(std::unique_ptr<AudioSource> source) {
    std::lock_guard lock(mutex_);
    sources_.push_back(std::move(source));
}

void PlaybackQueue::set_gain(float gain) {
    std::lock_guard lock(mutex_);
    gain_ = gain;
}

void PlaybackQueue::stop() {
    std::lock_guard lock(mutex_);
    sources_.clear();
}

bool PlaybackQueue::has_audio() const {
    std::lock_guard lock(mutex_);
    return !sources_.empty();
}

void PlaybackQueue::render(std::span<float> out) {
    std::lock_guard lock(mutex_);
    std::size_t filled = 0;
    while (filled < out.size() && !sources_.empty()) {
        const std::size_t got = sources_.front()->read(out.subspan(filled));
        filled += got;
        if (filled < out.size()) {
            sources_.pop_front();
        }
    }
    std::for_each(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(filled),
                  [gain = gain_](float& sample) { sample *= gain; });
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(filled), out.end(), 0.0f);
    samples_taken_ += out.size();
}

}  // namespace wim_dax::audio_toolkit::playback
