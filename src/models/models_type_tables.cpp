/*
 * Gathers the tables of the model records and enumerations into one store and hands out a view of
 * it.
 */
#include "models/models_type_tables.h"

#include "bindings/table_store.h"
#include "models/model_platform_record_fields.h"

namespace wim_dax::models {
namespace {

bindings::TableStore build_tables() {
    bindings::TableStore store;
    store.add_records<ModelInfo, ModelPlatformOverview, DomainCatalog, ProviderDescriptor,
                      RuntimeRequirement, CapabilityFlags, CatalogModelDescriptor,
                      TtsDeliverySupport, TtsAdvancedControlDescriptor, TtsAdvancedControlOption,
                      ModelPlatformSelectionState>();
    store.add_enums<EngineType, ModelStorageLocation, ModelDomain, CatalogSourceKind,
                    TtsExpressivenessMode, TtsControlGroup, TtsAdvancedControlKind>();
    return store;
}

}  // namespace

std::span<const bindings::TypeTable> models_type_tables() {
    // Built on the first call, once even when threads race, and kept until the program exits, so
    // the returned span does not outlive its store.
    static const bindings::TableStore tables = build_tables();
    return tables.tables();
}

}  // namespace wim_dax::models
