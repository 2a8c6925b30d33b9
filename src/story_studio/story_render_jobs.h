#pragma once

// The changes made to render jobs from outside the worker (cancel, progress, failed and
// cancelled ends) and the two events that announce the queue and the library.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/shell/app.h"

namespace wim_dax::story_studio {

// `story-render-queue-updated` with the snapshot; failures ignored.
void emit_story_render_queue_updated(shell::App& app);
// `story-audio-updated` with a null payload; failures ignored.
void emit_story_audio_updated(shell::App& app);

// Cancels the first active job with the render id (or the one whose render the worker still
// runs); an id with no such job changes nothing and sends nothing.
void cancel_story_render_job(shell::App& app, std::string_view render_id);

// Every active job fails with `message`; `worker_running` is cleared.
void fail_active_story_renders(shell::App& app, const std::string& message);

// The job with that number, whatever its status, ends as cancelled.
void mark_story_render_cancelled(shell::App& app, std::uint64_t job_number);

// Updates the job the worker renders under that render id, then sends
// `story-render-progress` and the queue snapshot; failures ignored.
void emit_story_render_progress(shell::App& app, std::string_view render_id,
                                std::uint32_t current_line, std::uint32_t total_lines,
                                const std::optional<std::string>& speaker, std::string_view status);

}  // namespace wim_dax::story_studio
