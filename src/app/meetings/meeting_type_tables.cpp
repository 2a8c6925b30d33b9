/*
 * Gathers the type tables of the meeting records into one store, built on the first call and
 * shared by later ones.
 */
#include "app/meetings/meeting_type_tables.h"

#include "bindings/table_store.h"
#include "meeting_capture/meeting_record_fields.h"

namespace wim_dax::app {

std::span<const bindings::TypeTable> meeting_type_tables() {
    namespace mc = meeting_capture;
    // Static so that the store outlives the call and the span handed out; its initialisation runs
    // once even with concurrent callers.
    static const bindings::TableStore tables = [] {
        bindings::TableStore store;
        store.add_record<mc::MeetingCapabilities>();
        store.add_record<mc::MeetingSource>();
        store.add_record<mc::MeetingMicrophone>();
        store.add_record<mc::MeetingSession>();
        store.add_record<mc::TrackStats>();
        store.add_record<mc::MeetingDetail>();
        store.add_record<mc::MeetingSegment>();
        return store;
    }();
    return tables.tables();
}

}  // namespace wim_dax::app
