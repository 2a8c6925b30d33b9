#include "story_studio/render_queue.h"

#include <algorithm>

namespace wim_dax::story_studio {

StoryRenderQueue::StoryRenderQueue(std::size_t capacity)
    : slots_(std::max<std::size_t>(capacity, 1)) {}

void StoryRenderQueue::push(StoryRenderJob job) {
    std::lock_guard lock(mutex_);
    if (size_ == slots_.size()) {
        head_ = (head_ + 1) % slots_.size();
        --size_;
    }
    slots_[(head_ + size_) % slots_.size()] = std::move(job);
    ++size_;
}

bool StoryRenderQueue::set_status(const std::string& job_id, StoryRenderStatus status) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < size_; ++i) {
        auto& job = slots_[(head_ + i) % slots_.size()];
        if (job.id == job_id) {
            job.status = status;
            return true;
        }
    }
    return false;
}

void StoryRenderQueue::with_runs(
    const std::function<void(std::span<const StoryRenderJob>, std::span<const StoryRenderJob>)>&
        visit) const {
    std::lock_guard lock(mutex_);
    const std::span<const StoryRenderJob> all(slots_);
    const std::size_t first = std::min(size_, slots_.size() - head_);
    visit(all.subspan(head_, first), all.subspan(0, size_ - first));
}

StoryRenderQueue& story_render_queue() {
    static StoryRenderQueue queue;
    return queue;
}

}  // namespace wim_dax::story_studio
