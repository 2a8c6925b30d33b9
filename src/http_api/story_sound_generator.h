#pragma once

// What the creative-audio generate route runs a sound generation through: the story studio's
// own generation, which the application holds and the tests replace.

#include <expected>
#include <string>

#include "story_studio/story_audio_item.h"
#include "story_studio/story_command_requests.h"

namespace wim_dax::http_api {

class StorySoundGenerator {
public:
    virtual ~StorySoundGenerator() = default;

    // Blocks until the sound is filed in the story audio library or the generation failed.
    virtual std::expected<story_studio::StoryAudioItem, std::string> generate(
        const story_studio::GenerateStorySoundRequest& request) = 0;
};

}  // namespace wim_dax::http_api
