/*
 * Gathers the type tables of the Reader audio records into one store and lends out a view of it.
 */
#include "tts/reader_audio/reader_audio_type_tables.h"

#include "bindings/table_store.h"
#include "tts/reader_audio/reader_audio_record_fields.h"

namespace wim_dax::tts::reader_audio {

std::span<const bindings::TypeTable> reader_audio_type_tables() {
    // Built on the first call, under the language's guarantee of one thread-safe initialization,
    // and kept until the program ends, so the returned span stays valid. A new record must be
    // added to this list as well as given traits.
    static const bindings::TableStore tables = [] {
        bindings::TableStore store;
        store.add_records<ReaderAudioExportUnit, ReaderAudioExportResult, ReaderAudiobookChapter,
                          ReaderAudioCacheUnit, ReaderAudiobookResult, ReaderAudioCacheStatus,
                          ReaderAudioCachePrepareResult, ReaderAudioCachePlayResult,
                          ReaderAudioUnitRender, ReaderWordTiming>();
        return store;
    }();
    return tables.tables();
}

}  // namespace wim_dax::tts::reader_audio
