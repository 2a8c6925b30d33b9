/*
 * Changes jobs in the shared render queue and tells the program's listeners about it. Jobs are
 * changed inside `locked`, and events go out only after that call has returned, so a listener may
 * itself use the queue. The queue event carries a new snapshot, which can already include changes
 * made by others since.
 */
#include "story_studio/story_render_jobs.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "bindings/json/json_writer.h"
#include "story_studio/render_queue.h"
#include "story_studio/story_record_fields.h"

namespace wim_dax::story_studio {
namespace {

// Listeners of the program run inside the emission; nothing they do may end the render.
void emit_ignoring_failures(shell::App& app, std::string_view event,
                            const nlohmann::json& payload) {
    try {
        (void)app.events().emit(event, payload);
    } catch (...) {
    }
}

// The pointer leads into the job list, so it must be used within the same `locked` call and not
// kept.
StoryRenderJob* first_with_number(StoryRenderJobs& jobs, std::uint64_t number) {
    const auto found = std::ranges::find(jobs, number, &StoryRenderJob::number);
    return found == jobs.end() ? nullptr : &*found;
}

std::optional<StoryRenderJobStatus> status_of_word(std::string_view word) {
    if (word == "validating" || word == "rendering") {
        return StoryRenderJobStatus::Rendering;
    }
    if (word == "assembling") {
        return StoryRenderJobStatus::Assembling;
    }
    if (word == "complete") {
        return StoryRenderJobStatus::Completed;
    }
    // An unknown word leaves the job's status as it is, while the progress event still carries the
    // word.
    return std::nullopt;
}

}  // namespace

void emit_story_render_queue_updated(shell::App& app) {
    const auto text = story_render_jobs_text(story_render_jobs_snapshot());
    emit_ignoring_failures(app, "story-render-queue-updated", nlohmann::json::parse(text));
}

void emit_story_audio_updated(shell::App& app) {
    // The payload is null: the event says that the library changed, not what changed.
    emit_ignoring_failures(app, "story-audio-updated", nullptr);
}

void cancel_story_render_job(shell::App& app, std::string_view render_id) {
    const bool cancelled = story_render_queue().locked([&](StoryRenderQueueState& state) {
        for (auto& job : state.jobs) {
            // Takes the first job with this id that is active or still inside a render.
            // `in_render` matters for a job whose status no longer counts as active although its
            // render has not returned.
            if (job.request.render_id != render_id || !(is_active(job.status) || job.in_render)) {
                continue;
            }
            // The flag is what stops the render, at its next check; the status changes at once, so
            // listeners need not wait for that.
            job.cancel_flag->store(true);
            job.status = StoryRenderJobStatus::Cancelled;
            job.speaker.reset();
            job.error.reset();
            return true;
        }
        return false;
    });
    if (cancelled) {
        emit_story_render_queue_updated(app);
    }
}

void fail_active_story_renders(shell::App& app, const std::string& message) {
    story_render_queue().locked([&](StoryRenderQueueState& state) {
        // Cleared in the same locked step as the jobs fail, so nobody sees a stopped worker with
        // jobs still active. Jobs already finished keep their status.
        state.worker_running = false;
        for (auto& job : state.jobs) {
            if (is_active(job.status)) {
                job.status = StoryRenderJobStatus::Failed;
                job.error = message;
            }
        }
    });
    emit_story_render_queue_updated(app);
}

void mark_story_render_cancelled(shell::App& app, std::uint64_t job_number) {
    story_render_queue().locked([&](StoryRenderQueueState& state) {
        // Found by number because a render id may stand on more than one job. If the job is gone,
        // nothing changes, but the event is still sent.
        if (auto* job = first_with_number(state.jobs, job_number)) {
            job->in_render = false;
            job->status = StoryRenderJobStatus::Cancelled;
            job->speaker.reset();
            job->error.reset();
        }
    });
    emit_story_render_queue_updated(app);
}

void emit_story_render_progress(shell::App& app, std::string_view render_id,
                                std::uint32_t current_line, std::uint32_t total_lines,
                                const std::optional<std::string>& speaker,
                                std::string_view status) {
    story_render_queue().locked([&](StoryRenderQueueState& state) {
        // Only a job the worker has taken: a queued one with the same id (a synchronous render
        // of that id) must stay queued so that the worker still takes it.
        const auto found = std::ranges::find_if(state.jobs, [&](const StoryRenderJob& job) {
            // A cancelled job does not match either, so a late report from its render cannot set
            // it back to rendering.
            return job.request.render_id == render_id &&
                   (job.status == StoryRenderJobStatus::Rendering ||
                    job.status == StoryRenderJobStatus::Assembling);
        });
        if (found == state.jobs.end()) {
            // Leaves only the locked step. The progress event below is sent even without a
            // matching job, as for a synchronous render.
            return;
        }
        found->current_line = current_line;
        found->total_lines = total_lines;
        found->speaker = speaker;
        if (const auto next = status_of_word(status)) {
            found->status = *next;
        }
    });
    const StoryRenderProgress progress{.render_id = std::string(render_id),
                                       .current_line = current_line,
                                       .total_lines = total_lines,
                                       .speaker = speaker,
                                       .status = std::string(status)};
    if (const auto text = bindings::write_json_text(progress)) {
        emit_ignoring_failures(app, "story-render-progress", nlohmann::json::parse(*text));
    }
    emit_story_render_queue_updated(app);
}

}  // namespace wim_dax::story_studio
