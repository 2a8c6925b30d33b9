/*
 * Gathers the field tables of the reader types that the pages see into one store, filled on the
 * first call and then shared.
 */
#include "reader/reader_type_tables.h"

#include "bindings/table_store.h"
#include "reader/reader_record_fields.h"

namespace wim_dax::reader {

std::span<const bindings::TypeTable> reader_type_tables() {
    // Static, because the returned span would otherwise outlive its store.
    static const bindings::TableStore tables = [] {
        bindings::TableStore store;
        store.add_record<ReaderStoredDocument>();
        store.add_enum<ReaderDocumentKind>();
        store.add_records<ReaderDocument, ReaderDocumentPage, ReaderDocumentBlock,
                          ReaderDocumentBbox, ReaderDocumentSection, ReaderRenderedPage,
                          ReaderRenderedWord>();
        return store;
    }();
    return tables.tables();
}

}  // namespace wim_dax::reader
