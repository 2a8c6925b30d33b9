#include "commands/installed_apps/installed_app_type_tables.h"

#include "bindings/table_store.h"
#include "commands/installed_apps/installed_app_record_fields.h"

namespace wim_dax::commands::installed_apps {

std::span<const bindings::TypeTable> installed_app_type_tables() {
    static const bindings::TableStore tables = [] {
        bindings::TableStore store;
        store.add_records<InstalledApp>();
        return store;
    }();
    return tables.tables();
}

}  // namespace wim_dax::commands::installed_apps
