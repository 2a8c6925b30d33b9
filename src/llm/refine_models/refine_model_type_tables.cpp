/*
 * Builds the type tables once, on the first call, from the records and the enum; the returned span
 * points into a static store and stays valid after the call.
 */
#include "llm/refine_models/refine_model_type_tables.h"

#include "bindings/table_store.h"
#include "llm/refine_models/refine_model_record_fields.h"

namespace wim_dax::llm::refine_models {

std::span<const bindings::TypeTable> refine_model_type_tables() {
    static const bindings::TableStore tables = [] {
        bindings::TableStore store;
        store.add_records<RefineModelCatalog, RefineProviderStatus, RefineModelDescriptor>();
        store.add_enum<RefineModelSourceKind>();
        return store;
    }();
    return tables.tables();
}

}  // namespace wim_dax::llm::refine_models
