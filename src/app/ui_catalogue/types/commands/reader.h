#pragma once

// The boundary types described under the module path "commands::reader".

#include "app/ui_catalogue/types/module_group.h"
#include "reader/reader_record_fields.h"

namespace wim_dax::app::ui_catalogue::types {

inline constexpr ModuleGroup<
    reader::ReaderStoredDocument, reader::ReaderDocumentKind, reader::ReaderDocument,
    reader::ReaderDocumentPage, reader::ReaderDocumentBlock, reader::ReaderDocumentBbox,
    reader::ReaderDocumentSection, reader::ReaderRenderedPage, reader::ReaderRenderedWord>
    kCommandsReaderTypes{"commands::reader"};

}  // namespace wim_dax::app::ui_catalogue::types
