/*
 * Builds the voice pack record's type table on the first call and returns a view into that one
 * static store.
 */
#include "tts/packs/pack_type_tables.h"

#include "bindings/table_store.h"
#include "tts/packs/pack_record_fields.h"

namespace wim_dax::tts {

std::span<const bindings::TypeTable> tts_pack_type_tables() {
    static const bindings::TableStore tables = [] {
        bindings::TableStore store;
        store.add_records<TtsPackInfo>();
        return store;
    }();
    return tables.tables();
}

}  // namespace wim_dax::tts
