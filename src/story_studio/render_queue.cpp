/*
 * Keeps the story render jobs in a list behind a mutex and answers questions about them: their
 * summaries, a queued job's position, and whether an active job still uses a voice preset. Readers
 * get copied summaries or a visit under the lock, so no reference to a job needs to leave it. The
 * list order is the queue order, with jobs of other statuses left in between and skipped when
 * counting.
 */
#include "story_studio/render_queue.h"

#include <array>

#include "bindings/json/json_writer.h"
#include "platform/text/trim.h"
#include "story_studio/story_audio_library.h"
#include "story_studio/story_record_fields.h"

namespace wim_dax::story_studio {
namespace {

// Indexed by the numeric value of StoryRenderJobStatus without a bounds check, so the order must
// match the enumerators and a new status needs its word here.
constexpr std::array<std::string_view, 6> kStatusWords = {"queued",    "rendering", "assembling",
                                                          "completed", "failed",    "cancelled"};

// Finished, failed and cancelled jobs no longer hold a preset back. Only the cast's ids are
// trimmed, so " p1 " matches "p1" in the set, while the ids in the set must come already trimmed.
bool casts_any_preset(const StoryRenderJobs& jobs,
                      const std::set<std::string, std::less<>>& preset_ids) {
    if (preset_ids.empty()) {
        return false;
    }
    for (const auto& job : jobs) {
        if (!is_active(job.status)) {
            continue;
        }
        for (const auto& member : job.request.cast) {
            if (preset_ids.contains(text::trim(member.preset_id))) {
                return true;
            }
        }
    }
    return false;
}

// Needs the whole list because a position depends on the jobs ahead; anything not queued carries
// no position.
StoryRenderJobSummary summarise(const StoryRenderJob& job, const StoryRenderJobs& jobs) {
    return StoryRenderJobSummary{
        .render_id = job.request.render_id,
        .title = story_title_or_default(job.request.title),
        .status = std::string(story_render_job_status_word(job.status)),
        .created_at_ms = job.created_at_ms,
        .queued_at_ms = job.queued_at_ms,
        .started_at_ms = job.started_at_ms,
        .current_line = job.current_line,
        .total_lines = job.total_lines,
        .speaker = job.speaker,
        .error = job.error,
        .queue_position = job.status == StoryRenderJobStatus::Queued
                              ? story_render_queue_position(jobs, job.request.render_id)
                              : std::nullopt,
    };
}

}  // namespace

std::string_view story_render_job_status_word(StoryRenderJobStatus status) {
    return kStatusWords[static_cast<std::size_t>(status)];
}

bool is_active(StoryRenderJobStatus status) {
    return status == StoryRenderJobStatus::Queued || status == StoryRenderJobStatus::Rendering ||
           status == StoryRenderJobStatus::Assembling;
}

std::string story_render_job_summary_text(const StoryRenderJobSummary& summary) {
    // Every field is plain text or a number, so writing cannot fail.
    return *bindings::write_json_text(summary);
}

std::string story_render_jobs_text(const std::vector<StoryRenderJobSummary>& summaries) {
    return *bindings::write_json_text(summaries);
}

// Counts from 1 over queued jobs alone: for rendering A, queued B, completed C, queued D, B is 1
// and D is 2. A job that is absent or no longer queued gives nullopt.
std::optional<std::uint32_t> story_render_queue_position(const StoryRenderJobs& jobs,
                                                         std::string_view render_id) {
    std::uint32_t ahead = 0;
    for (const auto& job : jobs) {
        if (job.status != StoryRenderJobStatus::Queued) {
            continue;
        }
        if (job.request.render_id == render_id) {
            return ahead + 1;
        }
        ++ahead;
    }
    return std::nullopt;
}

// Takes no lock itself, so StoryRenderQueue::push calls it under the mutex; that keeps numbers
// unique and rising in list order.
std::uint64_t StoryRenderQueueState::append(StoryRenderJob job) {
    job.number = next_number++;
    jobs.push_back(std::move(job));
    return jobs.back().number;
}

// The visitor runs with the mutex held: it should be brief, and must not keep references to the
// jobs after it returns.
void StoryRenderQueue::with_jobs(const std::function<void(const StoryRenderJobs&)>& visit) const {
    std::lock_guard lock(mutex_);
    visit(state_.jobs);
}

std::uint64_t StoryRenderQueue::push(StoryRenderJob job) {
    std::lock_guard lock(mutex_);
    return state_.append(std::move(job));
}

// One lock spans the whole loop, so the positions in all summaries agree with each other.
std::vector<StoryRenderJobSummary> StoryRenderQueue::snapshot() const {
    std::lock_guard lock(mutex_);
    std::vector<StoryRenderJobSummary> summaries;
    summaries.reserve(state_.jobs.size());
    for (const auto& job : state_.jobs) {
        summaries.push_back(summarise(job, state_.jobs));
    }
    return summaries;
}

StoryRenderQueue& story_render_queue() {
    static auto* queue = new StoryRenderQueue();  // never destroyed: detached workers outlive main
    return *queue;
}

std::vector<StoryRenderJobSummary> story_render_jobs_snapshot() {
    return story_render_queue().snapshot();
}

// The returned function refers to the queue, which must outlive it. Each call looks at the jobs
// afresh, and its answer may be outdated once the lock is released.
models::PendingRenderUse pending_render_use(StoryRenderQueue& queue) {
    return [&queue](const std::set<std::string, std::less<>>& preset_ids) {
        bool referenced = false;
        queue.with_jobs(
            [&](const StoryRenderJobs& jobs) { referenced = casts_any_preset(jobs, preset_ids); });
        return referenced;
    };
}

}  // namespace wim_dax::story_studio
