/*
 * Builds the type tables once, on the first call, and returns a span over them; the store is a
 * function-local static, so the span stays usable after the call returns.
 */
#include "commands/file_transcription/transcription_command_type_tables.h"

#include "bindings/table_store.h"
#include "commands/file_transcription/transcription_record_fields.h"

namespace wim_dax::commands::file_transcription {

std::span<const bindings::TypeTable> transcription_command_type_tables() {
    static const bindings::TableStore tables = [] {
        bindings::TableStore store;
        store.add_records<ModelLoadStatus, WatchFolderExistingFile>();
        store.add_enums<WatchFolderTranscriptStatus>();
        return store;
    }();
    return tables.tables();
}

}  // namespace wim_dax::commands::file_transcription
