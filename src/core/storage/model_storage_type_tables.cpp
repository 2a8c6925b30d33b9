/*
 * Builds the list of type tables for model storage: the status table comes from its RecordTraits,
 * the disconnect event from the rows written out here.
 */
#include "core/storage/model_storage_type_tables.h"

#include "bindings/table_store.h"
#include "core/storage/model_storage_record_fields.h"

namespace wim_dax::core {
namespace {

using bindings::FieldRow;
using bindings::TypeTable;

constexpr FieldRow kExternalModelStorageDisconnectEventFields[] = {
    {"volume_name", "string?"},
    {"fell_back", "bool"},
};

constexpr TypeTable kDisconnectEventTable{.name = "ExternalModelStorageDisconnectEvent",
                                          .module_path = "external_model_storage",
                                          .fields = kExternalModelStorageDisconnectEventFields};

}  // namespace

std::span<const bindings::TypeTable> model_storage_type_tables() {
    // Built on the first call and kept until the program ends, because the returned span points
    // into this store and does not own the tables.
    static const bindings::TableStore tables = [] {
        bindings::TableStore store;
        store.add_record<ExternalModelStorageStatus>();
        store.add(kDisconnectEventTable);
        return store;
    }();
    return tables.tables();
}

}  // namespace wim_dax::core
