/*
 * Runs the story render queue. Enqueuing appends a job and starts a worker thread if none is
 * marked as running; that thread claims queued jobs one at a time, renders each and records how it
 * ended. This code touches the shared queue state only inside locked(), and it renders and sends
 * events after the lock is released. The render on a caller's own thread shares the exception
 * guard but neither claims a job nor records an end.
 */
#include "story_studio/story_render_worker.h"

#include <algorithm>
#include <exception>

#include <fmt/core.h>

#include "platform/log/log.h"
#include "platform/text/unicode_case.h"
#include "story_studio/story_audio_library.h"
#include "story_studio/story_line_render.h"
#include "story_studio/story_render_jobs.h"

namespace wim_dax::story_studio {
namespace {

constexpr std::string_view kLogTarget = "story_studio::render_queue";

struct TakenJob {
    StoryRenderRequest request;
    StoryCancelFlag cancel;
    std::uint64_t number = 0;
};

// An inactive status is not enough: while in_render is set the worker is still busy with the
// entry, so the erase passes that ask this must leave it in the list.
bool ended(const StoryRenderJob& job) {
    return !is_active(job.status) && !job.in_render;
}

// A render that throws ends its job, not the worker.
StoryRenderAnswer guarded_render(shell::App& app, StoryRenderRequest request,
                                 const StoryCancelFlag& cancel) {
    try {
        return run_story_render(app, std::move(request), cancel);
    } catch (const std::exception& error) {
        return std::unexpected(
            fmt::format("Story rendering stopped unexpectedly: {}", error.what()));
    } catch (...) {
        return std::unexpected(
            std::string("Story rendering stopped unexpectedly: unknown exception"));
    }
}

// Finding no queued job and clearing worker_running happen under one lock. A job appended before
// that is found here; one appended after it sees the flag cleared and starts a new worker, so no
// job is left waiting between the two.
std::optional<TakenJob> take_next_job(bool& stopped) {
    return story_render_queue().locked(
        [&](StoryRenderQueueState& state) -> std::optional<TakenJob> {
            const auto next = std::ranges::find(state.jobs, StoryRenderJobStatus::Queued,
                                                &StoryRenderJob::status);
            if (next == state.jobs.end()) {
                state.worker_running = false;
                stopped = true;
                return std::nullopt;
            }
            next->status = StoryRenderJobStatus::Rendering;
            next->started_at_ms = now_unix_ms();
            next->error.reset();
            next->in_render = true;
            // Copies, so that the render needs neither the lock nor a pointer into the list, which
            // other calls may append to or erase from meanwhile.
            return TakenJob{next->request, next->cancel_flag, next->number};
        });
}

// Applies `change` to the job with that number, if it is still there.
template <typename F>
void change_job(std::uint64_t number, F&& change) {
    story_render_queue().locked([&](StoryRenderQueueState& state) {
        const auto job = std::ranges::find(state.jobs, number, &StoryRenderJob::number);
        if (job != state.jobs.end()) {
            // Cleared under the same lock as the status change, so no reader sees a finished job
            // that still counts as being rendered.
            job->in_render = false;
            change(*job);
        }
    });
}

// The cancel flag outranks the answer: with it set, a failure and a success both end as cancelled.
// Without it, an error that contains "cancelled" in any ASCII case, such as "Render Cancelled",
// also ends that way, and any other error marks the job as failed.
void record_end(shell::App& app, const TakenJob& taken, const StoryRenderAnswer& answer) {
    const bool flagged = taken.cancel->load();
    if (!answer) {
        if (flagged ||
            text::to_lower_ascii(answer.error()).find("cancelled") != std::string::npos) {
            mark_story_render_cancelled(app, taken.number);
            return;
        }
        change_job(taken.number, [&](StoryRenderJob& job) {
            job.status = StoryRenderJobStatus::Failed;
            job.speaker.reset();
            job.error = answer.error();
        });
        emit_story_render_queue_updated(app);
        return;
    }
    if (flagged) {
        // The story is stored already; the library must learn of it all the same.
        mark_story_render_cancelled(app, taken.number);
        emit_story_audio_updated(app);
        return;
    }
    change_job(taken.number, [](StoryRenderJob& job) {
        job.status = StoryRenderJobStatus::Completed;
        job.speaker.reset();
    });
    // This snapshot still shows the job as completed; the one sent after the erase shows it gone.
    emit_story_render_queue_updated(app);
    emit_story_audio_updated(app);
    story_render_queue().locked([&](StoryRenderQueueState& state) {
        // Besides this job, ended entries with the same render id go too, while an active one
        // under that id stays.
        std::erase_if(state.jobs, [&](const StoryRenderJob& job) {
            return job.number == taken.number ||
                   (job.request.render_id == taken.request.render_id && ended(job));
        });
    });
    emit_story_render_queue_updated(app);
}

}  // namespace

StoryRenderEnqueueResult enqueue_story_render(const shell::AppHandle& app,
                                              StoryRenderRequest request) {
    const auto now = now_unix_ms();
    // Copied before the request moves into the job, because the erase, the position lookup and the
    // result still need the id.
    auto render_id = request.render_id;
    StoryRenderJob job{.request = std::move(request), .created_at_ms = now, .queued_at_ms = now};
    bool start_worker = false;
    const auto position = story_render_queue().locked([&](StoryRenderQueueState& state) {
        // An ended entry with this id would otherwise stand first at every lookup by id.
        std::erase_if(state.jobs, [&](const StoryRenderJob& other) {
            return other.request.render_id == render_id && ended(other);
        });
        state.append(std::move(job));
        // The old value is read before the flag is set, both under the lock, so two enqueues at
        // once cannot both start a worker.
        start_worker = !state.worker_running;
        state.worker_running = true;
        return story_render_queue_position(state.jobs, render_id);
    });
    emit_story_render_queue_updated(*app);
    if (start_worker) {
        const auto starter = app->try_state<StoryRenderThreadStarter>();
        // Detached unless a test starts it: the worker holds the application.
        const auto& start =
            starter ? starter->start : threads::ThreadStarter(threads::spawn_detached);
        auto started = start({.name = "story-studio-render", .stack_size = kStoryRenderStackSize},
                             [app] { story_render_worker_thread(app); });
        if (!started) {
            log::warn(kLogTarget, "Failed to start Story Studio render thread: {}",
                      started.error());
            // worker_running was set before the start was tried; this call clears it, so a later
            // enqueue tries again.
            fail_active_story_renders(*app, "Story Studio render thread failed to start.");
        }
    }
    return StoryRenderEnqueueResult{.render_id = std::move(render_id),
                                    .queue_position = position.value_or(1)};
}

void story_render_worker_thread(const shell::AppHandle& app) {
    bool stopped = false;
    // Whatever ends this thread, the next enqueue must be able to start a worker again.
    struct ClearOnExit {
        bool& stopped;
        ~ClearOnExit() {
            // When stopped is set, the flag was already cleared under the lock that found no job.
            // Clearing it again could wipe the mark of a newer worker and let another start beside
            // it.
            if (!stopped) {
                story_render_queue().locked(
                    [](StoryRenderQueueState& state) { state.worker_running = false; });
            }
        }
    } guard{stopped};
    while (auto taken = take_next_job(stopped)) {
        emit_story_render_queue_updated(*app);
        const auto answer = guarded_render(*app, taken->request, taken->cancel);
        record_end(*app, *taken, answer);
    }
}

void run_story_render_on_own_runtime(const shell::AppHandle& app, StoryRenderRequest request,
                                     StoryCancelFlag cancel,
                                     threads::Sender<StoryRenderAnswer> answer) {
    (void)answer.send(guarded_render(*app, std::move(request), cancel));
}

}  // namespace wim_dax::story_studio
