#pragma once

// The process-wide list of story render jobs: waiting, running and ended ones, behind one lock
// that is held only for bookkeeping.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/model_services.h"
#include "story_studio/story_render_request.h"

namespace wim_dax::story_studio {

enum class StoryRenderJobStatus { Queued, Rendering, Assembling, Completed, Failed, Cancelled };

std::string_view story_render_job_status_word(StoryRenderJobStatus status);
// Queued, rendering or assembling.
bool is_active(StoryRenderJobStatus status);

using StoryCancelFlag = std::shared_ptr<std::atomic<bool>>;

struct StoryRenderJob {
    StoryRenderRequest request;
    StoryRenderJobStatus status = StoryRenderJobStatus::Queued;
    std::optional<std::int64_t> started_at_ms;
    std::optional<std::string> speaker;
    std::optional<std::string> error;
    StoryCancelFlag cancel_flag = std::make_shared<std::atomic<bool>>(false);
    std::int64_t created_at_ms = 0;
    std::int64_t queued_at_ms = 0;
    std::uint32_t current_line = 0;
    std::uint32_t total_lines = 0;
    // Render ids may repeat, so the worker finds its own job by this number.
    std::uint64_t number = 0;
    // Set while the worker's render of this job has not returned, whatever the status says.
    bool in_render = false;
};

struct StoryRenderJobSummary {
    std::string render_id;
    std::string title;
    std::string status;
    std::int64_t created_at_ms = 0;
    std::int64_t queued_at_ms = 0;
    std::optional<std::int64_t> started_at_ms;
    std::uint32_t current_line = 0;
    std::uint32_t total_lines = 0;
    std::optional<std::string> speaker;
    std::optional<std::string> error;
    std::optional<std::uint32_t> queue_position;

    bool operator==(const StoryRenderJobSummary&) const = default;
};

// The compact JSON object with the summary's 11 keys in order.
std::string story_render_job_summary_text(const StoryRenderJobSummary& summary);
// A JSON array of summaries.
std::string story_render_jobs_text(const std::vector<StoryRenderJobSummary>& summaries);

using StoryRenderJobs = std::deque<StoryRenderJob>;

// 1-based place of the render id among the queued jobs, front first.
std::optional<std::uint32_t> story_render_queue_position(const StoryRenderJobs& jobs,
                                                         std::string_view render_id);

struct StoryRenderQueueState {
    StoryRenderJobs jobs;  // front: the oldest
    bool worker_running = false;
    std::uint64_t next_number = 1;

    // Appends a job with the next number; returns that number.
    std::uint64_t append(StoryRenderJob job);
};

class StoryRenderQueue {
public:
    // Runs `change` under the queue lock.
    template <typename F>
    decltype(auto) locked(F&& change) {
        std::lock_guard lock(mutex_);
        return std::forward<F>(change)(state_);
    }

    // Lets a reader outside the story studio look at every job under the lock.
    void with_jobs(const std::function<void(const StoryRenderJobs&)>& visit) const;

    // Appends a job under the lock; returns its number.
    std::uint64_t push(StoryRenderJob job);

    std::vector<StoryRenderJobSummary> snapshot() const;

private:
    mutable std::mutex mutex_;
    StoryRenderQueueState state_;
};

// The process-wide queue.
StoryRenderQueue& story_render_queue();

std::vector<StoryRenderJobSummary> story_render_jobs_snapshot();

// Whether a queued, rendering or assembling job of `queue` casts a preset of `preset_ids` (cast
// preset ids trimmed); the process-wide queue unless a test gives its own.
models::PendingRenderUse pending_render_use(StoryRenderQueue& queue = story_render_queue());

}  // namespace wim_dax::story_studio
