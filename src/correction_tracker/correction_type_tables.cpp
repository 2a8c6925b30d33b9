#include "correction_tracker/correction_type_tables.h"

#include "bindings/table_store.h"
#include "correction_tracker/correction_record_fields.h"

namespace wim_dax::correction_tracker {
namespace {

// The import command's summary has no table beside its type yet.
constexpr bindings::FieldRow kDictionaryImportSummaryFields[] = {
    {"imported", "size"},
    {"skipped", "size"},
};

}  // namespace

std::span<const bindings::TypeTable> correction_type_tables() {
    static const bindings::TableStore tables = [] {
        bindings::TableStore store;
        store.add_record<StoredCorrection>();
        store.add_enum<CorrectionSourceKind>();
        store.add_record<CorrectionAutoApply>();
        store.add_enum<CorrectionAutoApplyStatus>();
        store.add(bindings::TypeTable{.name = "DictionaryImportSummary",
                                      .module_path = "commands::corrections",
                                      .fields = kDictionaryImportSummaryFields});
        return store;
    }();
    return tables.tables();
}

}  // namespace wim_dax::correction_tracker
