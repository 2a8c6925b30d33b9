/*
 * Gathers the table descriptions of the creative-audio records and enums into one store, built on
 * the first call and kept for the life of the program.
 */
#include "story_studio/creative_audio/creative_audio_type_tables.h"

#include "bindings/table_store.h"
#include "story_studio/creative_audio/creative_audio_record_fields.h"

namespace wim_dax::story_studio::creative_audio {

// The span views the static store, so it stays valid after the return.
std::span<const bindings::TypeTable> creative_audio_type_tables() {
    static const bindings::TableStore tables = [] {
        bindings::TableStore store;
        store.add_records<StableAudio3Status, CreativeAudioModelCatalog,
                          CreativeAudioModelDescriptor>();
        store.add_enums<CreativeAudioModelSourceKind, CreativeAudioAvailability>();
        return store;
    }();
    return tables.tables();
}

}  // namespace wim_dax::story_studio::creative_audio
