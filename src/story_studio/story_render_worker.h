#pragma once

// Queued story renders and the one worker thread that serves them, and the synchronous render
// that runs beside the queue on a thread of its caller's making.

#include <expected>
#include <string>

#include "platform/shell/app.h"
#include "platform/threads/channel.h"
#include "platform/threads/command_thread.h"
#include "story_studio/render_queue.h"
#include "story_studio/story_render_records.h"
#include "story_studio/story_render_request.h"

namespace wim_dax::story_studio {

inline constexpr std::size_t kStoryRenderStackSize = 64 * 1024 * 1024;

// How the worker thread is started; a test registers one that fails in the application state.
struct StoryRenderThreadStarter {
    // Detached: the worker holds the application and ends when the queue is empty.
    threads::ThreadStarter start = threads::spawn_detached;
};

// Appends a job and makes sure a worker serves the queue; never fails and never waits.
StoryRenderEnqueueResult enqueue_story_render(const shell::AppHandle& app,
                                              StoryRenderRequest request);

// The body of the thread "story-studio-render": renders queued jobs oldest first and ends when
// none waits.
void story_render_worker_thread(const shell::AppHandle& app);

using StoryRenderAnswer = std::expected<StoryRenderOutput, std::string>;

// The body of a thread "http-api-story-render": one render outside the queue, its answer sent
// through `answer` (dropped when the receiver is gone).
void run_story_render_on_own_runtime(const shell::AppHandle& app, StoryRenderRequest request,
                                     StoryCancelFlag cancel,
                                     threads::Sender<StoryRenderAnswer> answer);

}  // namespace wim_dax::story_studio
