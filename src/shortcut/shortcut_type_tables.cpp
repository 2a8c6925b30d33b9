#include "shortcut/shortcut_type_tables.h"

#include "bindings/table_store.h"
#include "shortcut/shortcut_record_fields.h"

namespace wim_dax::shortcut {

std::span<const bindings::TypeTable> shortcut_type_tables() {
    static const bindings::TableStore tables = [] {
        bindings::TableStore store;
        store.add_records<BindingResponse, ImplementationChangeResult>();
        return store;
    }();
    return tables.tables();
}

}  // namespace wim_dax::shortcut
