#include "tts/tts_type_tables.h"

#include "bindings/table_store.h"
#include "tts/tts_record_fields.h"

namespace wim_dax::tts {

std::span<const bindings::TypeTable> tts_type_tables() {
    static const bindings::TableStore tables = [] {
        bindings::TableStore store;
        store.add_records<VoiceInfo, TtsVoiceProfileDescriptor, VoiceChangerResult>();
        store.add_enums<TtsEngineKind>();
        return store;
    }();
    return tables.tables();
}

}  // namespace wim_dax::tts
