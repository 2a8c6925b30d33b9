#pragma once

// The queue of story render jobs: a ring buffer of the latest jobs behind one lock.

#include <cstddef>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "story_studio/story_render_request.h"

namespace wim_dax::story_studio {

enum class StoryRenderStatus { Queued, Rendering, Assembling, Completed, Failed, Cancelled };

struct StoryRenderJob {
    std::string id;
    StoryRenderStatus status = StoryRenderStatus::Queued;
    StoryRenderRequest request;
};

class StoryRenderQueue {
public:
    explicit StoryRenderQueue(std::size_t capacity = 64);

    // Adds the job at the back; a full queue drops its oldest job first.
    void push(StoryRenderJob job);
    // False when no job has that id.
    bool set_status(const std::string& job_id, StoryRenderStatus status);

    // Calls `visit` under the lock with the jobs, oldest first, as the buffer's two runs.
    void with_runs(const std::function<void(std::span<const StoryRenderJob>,
                                            std::span<const StoryRenderJob>)>& visit) const;

private:
    mutable std::mutex mutex_;
    std::vector<StoryRenderJob> slots_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

// The process-wide queue.
StoryRenderQueue& story_render_queue();

}  // namespace wim_dax::story_studio
