/*
 * Groups the story studio types, including those of the nested creative_audio namespace, under one
 * module path that is independent of their C++ namespaces.
 */
#pragma once

// The boundary types described under the module path "commands::story_studio".

#include "app/ui_catalogue/types/module_group.h"
#include "story_studio/creative_audio/creative_audio_record_fields.h"
#include "story_studio/story_record_fields.h"

namespace wim_dax::app::ui_catalogue::types {

// The path is stored in the object, while the names array is a static member built at compile time
// from the type list. It holds 18 names here, 13 from story_studio and 5 from creative_audio, in
// the order written.
inline constexpr ModuleGroup<
    story_studio::StoryRenderRequest, story_studio::StoryCastMember,
    story_studio::StoryLineInstructionOverride, story_studio::StoryAudioEffectPreset,
    story_studio::StoryRenderEnqueueResult, story_studio::CreateSpeechAudioRequest,
    story_studio::PrepareStableAudio3Request, story_studio::StorySoundMode,
    story_studio::GenerateStorySoundRequest, story_studio::StoryAudioItem,
    story_studio::StoryAudioKind, story_studio::StoryRenderJobSummary,
    story_studio::ProcessStoryAudioRequest, story_studio::creative_audio::StableAudio3Status,
    story_studio::creative_audio::CreativeAudioModelCatalog,
    story_studio::creative_audio::CreativeAudioModelDescriptor,
    story_studio::creative_audio::CreativeAudioModelSourceKind,
    story_studio::creative_audio::CreativeAudioAvailability>
    kCommandsStoryStudioTypes{"commands::story_studio"};

}  // namespace wim_dax::app::ui_catalogue::types
