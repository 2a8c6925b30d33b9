/*
 * Gathers the type descriptions of the history records and enums into one store and hands out a
 * view of them.
 */
#include "history/history_type_tables.h"

#include "bindings/table_store.h"
#include "history/history_record_fields.h"
#include "history/subtitles_record_fields.h"

namespace wim_dax::history {

// The store is built on the first call and kept for the life of the program, because a span does
// not own what it points to.
std::span<const bindings::TypeTable> history_type_tables() {
    static const bindings::TableStore tables = [] {
        bindings::TableStore store;
        store.add_records<TimedSegment, HistoryEntry>();
        store.add_enum<FieldSnapshotStatus>();
        store.add_records<ScreenContextHistoryMetadata, SpokenRetractionHistoryMetadata>();
        store.add_enums<DisplayTitleSource, SpeakerAnalysisStatus, MarkdownExportStatus,
                        TranscriptionStatus>();
        store.add_records<HistoryEntriesPage, DictationStats>();
        return store;
    }();
    return tables.tables();
}

}  // namespace wim_dax::history
