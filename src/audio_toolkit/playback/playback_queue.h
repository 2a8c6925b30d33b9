#pragma once

// The mixer side of one playback: sources played one after the other at a gain, pulled by the
// output stream's audio thread, with silence once nothing is left.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>

#include "audio_toolkit/playback/audio_decoder.h"

namespace wim_dax::audio_toolkit::playback {

class PlaybackQueue {
public:
    void append(std::unique_ptr<AudioSource> source);
    // Used unchanged: 1 keeps the samples, 0 is silent.
    void set_gain(float gain);
    // Drops every source at once.
    void stop();
    bool has_audio() const;

    // On the audio thread: fills `out` completely.
    void render(std::span<float> out);
    // Samples the output has taken so far, silence included.
    std::uint64_t samples_taken() const { return samples_taken_.load(); }

private:
    mutable std::mutex mutex_;
    std::deque<std::unique_ptr<AudioSource>> sources_;
    float gain_ = 1.0f;
    std::atomic<std::uint64_t> samples_taken_{0};
};

}  // namespace wim_dax::audio_toolkit::playback
