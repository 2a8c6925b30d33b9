#include "story_studio/commands/story_render_commands.h"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "bindings/json/json_reader.h"
#include "platform/json/json_value_source.h"
#include "story_studio/story_record_fields.h"
#include "story_studio/story_render_jobs.h"
#include "story_studio/story_render_worker.h"

namespace wim_dax::story_studio {
namespace {

constexpr std::string_view kRenderCommand = "render_story_audio";
constexpr std::string_view kRequestKey = "request";

std::string refusal(std::string_view reason) {
    return fmt::format("invalid args `{}` for command `{}`: {}", kRequestKey, kRenderCommand,
                       reason);
}

}  // namespace

std::expected<StoryRenderEnqueueResult, std::string> render_story_audio(
    const shell::AppHandle& app, const nlohmann::json& arguments) {
    const auto found =
        arguments.is_object() ? arguments.find(kRequestKey) : arguments.end();
    if (found == arguments.end()) {
        return std::unexpected(refusal(
            fmt::format("command {} missing required key {}", kRenderCommand, kRequestKey)));
    }
    json::JsonValueSource source(*found);
    auto request = bindings::read_json<StoryRenderRequest>(source);
    if (!request) {
        return std::unexpected(refusal(request.error()));
    }
    return enqueue_story_render(app, std::move(*request));
}

void cancel_story_render(shell::App& app, std::string_view render_id) {
    cancel_story_render_job(app, render_id);
}

std::vector<StoryRenderJobSummary> list_story_render_jobs() { return story_render_jobs_snapshot(); }

}  // namespace wim_dax::story_studio
