/*
 * Renders stories at once or through the queue, and lists the render jobs and the stored audio.
 * Both render routes start from read_render_call; story_render then enqueues and answers with the
 * queue's result, while story_render_sync starts a thread and waits on a channel for its one
 * answer. The two lists need only the token and do not look up the Story Studio in the route
 * state.
 */
#include "http_api/story_routes.h"

#include <atomic>
#include <memory>
#include <string>

#include <fmt/core.h>

#include "bindings/json/json_reader.h"
#include "http_api/guarded_body.h"
#include "http_api/record_response.h"
#include "http_api/route_state.h"
#include "http_api/story_renders.h"
#include "http_api/token_guard.h"
#include "platform/random/random.h"
#include "platform/text/trim.h"
#include "platform/threads/thread.h"
#include "story_studio/story_audio_library.h"
#include "story_studio/story_record_fields.h"

namespace wim_dax::http_api {
namespace {

namespace stories = story_studio;

// The synchronous render keeps the texts of the creative audio command threads.
constexpr std::string_view kRenderThreadFailure =
    "Failed to start creative audio command thread: {}";
constexpr std::string_view kRenderThreadStopped =
    "Creative audio command thread stopped before returning data.";

// What both render routes need once the request is accepted. The shared pointer keeps the Story
// Studio alive while the call is in use.
struct RenderCall {
    stories::StoryRenderRequest render;
    std::shared_ptr<StoryRenders> renders;
};

// The body, the token, a blank render id replaced by a fresh one, then the Story Studio.
std::expected<RenderCall, ApiResponse> read_render_call(const ApiRequest& request) {
    auto render = read_guarded_record<stories::StoryRenderRequest>(request);
    if (!render) {
        return std::unexpected(render.error());
    }
    RenderCall call{.render = std::move(*render)};
    // An id of blanks alone counts as none; any other id is kept as sent, untrimmed.
    if (text::trim(call.render.render_id).empty()) {
        call.render.render_id = random::uuid_v4();
    }
    call.renders = request.state.managers().stories.lock();
    if (!call.renders) {
        return std::unexpected(api_error(503, kNoStoryStudio));
    }
    return call;
}

}  // namespace

ApiResponse story_render_sync(const ApiRequest& request) {
    auto call = read_render_call(request);
    if (!call) {
        return call.error();
    }
    // Room for one message lets the thread deliver its single answer without waiting for a
    // receiver.
    auto [sender, receiver] = threads::make_bounded_channel<stories::StoryRenderAnswer>(1);
    // Detached: a client that goes away leaves the render to finish and store its story.
    auto started = threads::spawn_detached(
        {.name = "http-api-story-render", .stack_size = stories::kStoryRenderStackSize},
        [renders = call->renders, render = std::move(call->render),
         sender = std::move(sender)]() mutable {
            // The thread owns the request, the sender and a share of the Story Studio, so it does
            // not depend on this function still running. No copy of the cancel flag is kept here,
            // so this route cannot cancel the render.
            renders->render_story(std::move(render), std::make_shared<std::atomic<bool>>(false),
                                  std::move(sender));
        });
    if (!started) {
        return api_error(500, fmt::format(fmt::runtime(kRenderThreadFailure), started.error()));
    }
    auto answer = receiver.recv();
    // There are two layers: no answer at all means the channel closed before one was sent, while
    // an answer may itself hold an error, tested next.
    if (!answer) {
        return api_error(500, kRenderThreadStopped);
    }
    if (!*answer) {
        return api_error(500, answer->error());
    }
    return record_response(**answer);
}

ApiResponse story_render(const ApiRequest& request) {
    auto call = read_render_call(request);
    if (!call) {
        return call.error();
    }
    return record_response(call->renders->enqueue_story_render(std::move(call->render)));
}

ApiResponse story_jobs(const ApiRequest& request) {
    if (auto allowed = check_token(request); !allowed) {
        return allowed.error();
    }
    return json_response(stories::story_render_jobs_text(stories::story_render_jobs_snapshot()));
}

ApiResponse story_audio(const ApiRequest& request) {
    if (auto allowed = check_token(request); !allowed) {
        return allowed.error();
    }
    const auto items = stories::load_story_audio_items();
    if (!items) {
        return api_error(500, items.error());
    }
    std::string reply = "[";
    for (const auto& item : *items) {
        // The opening bracket is one character, so a longer reply already has an item and needs a
        // comma: no items give [], two give [a,b].
        reply += reply.size() > 1 ? "," : "";
        reply += item.serialize();
    }
    return json_response(reply + "]");
}

}  // namespace wim_dax::http_api
