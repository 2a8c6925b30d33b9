#pragma once

// The newest audio of a stream, in the chunks it came in, up to a number of samples: what a
// microphone opened ahead of its recorder heard, kept until the recording takes it.

#include <cstddef>
#include <deque>
#include <vector>

namespace wim_dax::audio_toolkit {

class ChunkRing {
public:
    explicit ChunkRing(std::size_t capacity) : capacity_(capacity) {}

    // Past the capacity the oldest samples go, from the front of the oldest chunk.
    void push(std::vector<float> chunk);
    // The chunks oldest first; the ring is empty afterwards.
    std::vector<std::vector<float>> take();
    std::size_t size() const { return size_; }

private:
    std::size_t capacity_;
    std::size_t size_ = 0;
    std::deque<std::vector<float>> chunks_;
};

}  // namespace wim_dax::audio_toolkit
