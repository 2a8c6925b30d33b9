/*
 * Queues chunks and trims the oldest sound, keeping the sample count in step with the chunks.
 */
#include "audio_toolkit/chunk_ring.h"

#include <iterator>
#include <utility>

namespace wim_dax::audio_toolkit {

void ChunkRing::push(std::vector<float> chunk) {
    size_ += chunk.size();
    chunks_.push_back(std::move(chunk));
    while (size_ > capacity_) {
        auto& oldest = chunks_.front();
        const std::size_t excess = size_ - capacity_;
        // With a capacity of 10, a third chunk of 4 leaves an excess of 2, so the oldest chunk
        // loses its first 2 samples; a chunk no larger than the excess goes whole.
        if (oldest.size() <= excess) {
            size_ -= oldest.size();
            chunks_.pop_front();
            continue;
        }
        oldest.erase(oldest.begin(), oldest.begin() + static_cast<std::ptrdiff_t>(excess));
        size_ -= excess;
    }
}

std::vector<std::vector<float>> ChunkRing::take() {
    std::vector<std::vector<float>> taken(std::make_move_iterator(chunks_.begin()),
                                          std::make_move_iterator(chunks_.end()));
    chunks_.clear();
    size_ = 0;
    return taken;
}

}  // namespace wim_dax::audio_toolkit
