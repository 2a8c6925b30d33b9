#include "convo/convo_type_tables.h"

#include "bindings/table_store.h"
#include "convo/convo_record_fields.h"

namespace wim_dax::convo {

std::span<const bindings::TypeTable> convo_type_tables() {
    static const bindings::TableStore tables = [] {
        bindings::TableStore store;
        store.add_record<ConvoAvailability>();
        store.add_enum<ConvoMode>();
        store.add_records<ConvoSessionState, ConvoTranscriptItem, ConvoContextItem,
                          ConvoActionSuggestion, ConvoTurnResponse, SettingsCatalogEntry,
                          ConvoAudioCaptureStatus>();
        return store;
    }();
    return tables.tables();
}

}  // namespace wim_dax::convo
