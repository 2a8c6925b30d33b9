/*
 * Builds the table for PostProcessRouteDebug on the first call and returns a view into a store
 * that lives until exit.
 */
#include "actions/actions_type_tables.h"

#include "actions/route_record_fields.h"
#include "bindings/table_store.h"

namespace wim_dax::actions {

std::span<const bindings::TypeTable> actions_type_tables() {
    static const bindings::TableStore tables = [] {
        bindings::TableStore store;
        store.add_records<PostProcessRouteDebug>();
        return store;
    }();
    return tables.tables();
}

}  // namespace wim_dax::actions
