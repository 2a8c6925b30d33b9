/*
 * Passes the page's render calls on to the story render queue: a render request is decoded from
 * JSON and queued, while cancelling and listing go straight to the job functions.
 */
#include "story_studio/commands/story_render_commands.h"

#include <nlohmann/json.hpp>

#include "bindings/json/json_reader.h"
#include "command_frame/declarations/declared_commands.h"
#include "platform/json/json_value_source.h"
#include "story_studio/commands/story_request_argument.h"
#include "story_studio/story_record_fields.h"
#include "story_studio/story_render_jobs.h"
#include "story_studio/story_render_worker.h"

namespace wim_dax::story_studio {

std::expected<StoryRenderEnqueueResult, std::string> render_story_audio(
    const shell::AppHandle& app, const nlohmann::json& arguments) {
    // The command's declared name is handed over only to be quoted in the refusal text. A missing
    // `request` key and a value the record reader rejects both come back as an error here.
    auto request = read_request_argument<StoryRenderRequest>(
        command_frame::declarations::render_story_audio.name, arguments,
        [](const nlohmann::json& value) {
            json::JsonValueSource source(value);
            return bindings::read_json<StoryRenderRequest>(source);
        });
    if (!request) {
        return std::unexpected(request.error());
    }
    // The decoded request is moved into the queue and must not be read after this.
    return enqueue_story_render(app, std::move(*request));
}

void cancel_story_render(shell::App& app, std::string_view render_id) {
    cancel_story_render_job(app, render_id);
}

std::vector<StoryRenderJobSummary> list_story_render_jobs() {
    return story_render_jobs_snapshot();
}

}  // namespace wim_dax::story_studio
