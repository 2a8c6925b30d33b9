#include "commands/denoise/denoise_type_tables.h"

#include "bindings/table_store.h"
#include "commands/denoise/denoise_record_fields.h"

namespace wim_dax::commands::denoise {

std::span<const bindings::TypeTable> denoise_type_tables() {
    static const bindings::TableStore tables = [] {
        bindings::TableStore store;
        store.add_records<DenoiseRuntimeStatus>();
        return store;
    }();
    return tables.tables();
}

}  // namespace wim_dax::commands::denoise
