#include "screen_context/screen_context_type_tables.h"

#include "bindings/table_store.h"
#include "screen_context/ocr_models/ocr_models_record_fields.h"
#include "screen_context/screen_context_record_fields.h"

namespace wim_dax::screen_context {

std::span<const bindings::TypeTable> screen_context_type_tables() {
    static const bindings::TableStore tables = [] {
        bindings::TableStore store;
        store.add_records<ScreenContextDiagnostics>();
        store.add_enums<ContextCaptureStatus>();
        store.add_records<ocr_models::OcrModelCatalog, ocr_models::OcrModelDescriptor>();
        store.add_enums<ocr_models::OcrCatalogSourceKind, OcrBackendKind>();
        return store;
    }();
    return tables.tables();
}

}  // namespace wim_dax::screen_context
