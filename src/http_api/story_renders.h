#pragma once

// What the story routes render through: the Story Studio's queue and its render outside the
// queue, both of which need the application.

#include "platform/threads/channel.h"
#include "story_studio/render_queue.h"
#include "story_studio/story_render_records.h"
#include "story_studio/story_render_request.h"
#include "story_studio/story_render_worker.h"

namespace wim_dax::http_api {

inline constexpr std::string_view kNoStoryStudio = "Story Studio is unavailable.";

class StoryRenders {
public:
    virtual ~StoryRenders() = default;

    virtual story_studio::StoryRenderEnqueueResult enqueue_story_render(
        story_studio::StoryRenderRequest request) = 0;

    // Runs on the caller's thread and sends its one answer through `answer`.
    virtual void render_story(story_studio::StoryRenderRequest request,
                              story_studio::StoryCancelFlag cancel,
                              threads::Sender<story_studio::StoryRenderAnswer> answer) = 0;
};

}  // namespace wim_dax::http_api
