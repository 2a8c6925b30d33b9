/*
 * Builds the story studio's records and enums into one store on first use and hands callers a view
 * of its tables.
 */
#include "story_studio/story_studio_type_tables.h"

#include "bindings/table_store.h"
#include "settings/record_fields.h"
#include "story_studio/story_record_fields.h"

namespace wim_dax::story_studio {

std::span<const bindings::TypeTable> story_studio_type_tables() {
    // A function-local static is initialised once, on the first call, even when threads race for
    // it, so later calls skip the building and the span returned refers to a store that outlives
    // the call.
    static const bindings::TableStore tables = [] {
        bindings::TableStore store;
        store.add_records<StoryRenderRequest, StoryCastMember, StoryLineInstructionOverride>();
        store.add_enum<StoryAudioEffectPreset>();
        store.add_records<StoryRenderEnqueueResult, CreateSpeechAudioRequest,
                          PrepareStableAudio3Request>();
        store.add_enum<StorySoundMode>();
        store.add_records<GenerateStorySoundRequest, StoryAudioItem>();
        store.add_enum<StoryAudioKind>();
        store.add_records<StoryRenderJobSummary, ProcessStoryAudioRequest>();
        return store;
    }();
    return tables.tables();
}

}  // namespace wim_dax::story_studio
