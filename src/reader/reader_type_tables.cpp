#include "reader/reader_type_tables.h"

namespace wim_dax::reader {
namespace {

using bindings::FieldRow;
using bindings::RenameRule;
using bindings::TypeKind;
using bindings::TypeTable;
using bindings::VariantRow;

constexpr FieldRow kReaderStoredDocumentFields[] = {
    {"id", "string"},
    {"path", "string"},
    {"name", "string"},
    {"kind", "ReaderDocumentKind"},
    {"size_bytes", "uint64"},
    {"source_modified_ms", "uint64?"},
    {"word_count", "size"},
    {"page_count", "size"},
    {"section_count", "size"},
    {"extraction_engine", "string"},
    {"thumbnail_data_url", "string?"},
    {"imported_at_ms", "uint64"},
    {"updated_at_ms", "uint64"},
};

constexpr VariantRow kReaderDocumentKindVariants[] = {
    {"Pdf"}, {"Docx"}, {"Epub"}, {"Markdown"}, {"Text"},
};

constexpr FieldRow kReaderDocumentFields[] = {
    {"id", "string"},
    {"path", "string"},
    {"name", "string"},
    {"kind", "ReaderDocumentKind"},
    {"size_bytes", "uint64"},
    {"source_modified_ms", "uint64?"},
    {"word_count", "size"},
    {"page_count", "size"},
    {"extraction_engine", "string"},
    {"thumbnail_data_url", "string?"},
    {"text", "string"},
    {"pages", "list<ReaderDocumentPage>"},
    {"sections", "list<ReaderDocumentSection>"},
};

constexpr FieldRow kReaderDocumentPageFields[] = {
    {"index", "size"},
    {"width", "float64?"},
    {"height", "float64?"},
    {"blocks", "list<ReaderDocumentBlock>"},
};

constexpr FieldRow kReaderDocumentBlockFields[] = {
    {"index", "size"},
    {"text", "string"},
    {"kind", "string"},
    {"bbox", "ReaderDocumentBbox?"},
};

constexpr FieldRow kReaderDocumentBboxFields[] = {
    {"x0", "float64"},
    {"y0", "float64"},
    {"x1", "float64"},
    {"y1", "float64"},
};

constexpr FieldRow kReaderDocumentSectionFields[] = {
    {"index", "size"},
    {"title", "string"},
    {"text", "string"},
};

constexpr FieldRow kReaderRenderedPageFields[] = {
    {"index", "size"},
    {.name = "width",
     .shape = "float64",
     .docs = "Page width/height in PDF points; word bboxes are in the same space, so\n"
             "the frontend overlays words as percentages independent of render scale."},
    {"height", "float64"},
    {"scale", "float32"},
    {"image_data_url", "string"},
    {"words", "list<ReaderRenderedWord>"},
};

constexpr FieldRow kReaderRenderedWordFields[] = {
    {"text", "string"}, {"x0", "float64"}, {"y0", "float64"}, {"x1", "float64"}, {"y1", "float64"},
};

constexpr TypeTable kTables[] = {
    TypeTable{.name = "ReaderStoredDocument",
              .module_path = "commands::reader",
              .fields = kReaderStoredDocumentFields},
    TypeTable{.name = "ReaderDocumentKind",
              .module_path = "commands::reader",
              .kind = TypeKind::Enum,
              .rename_all = RenameRule::SnakeCase,
              .variants = kReaderDocumentKindVariants},
    TypeTable{.name = "ReaderDocument",
              .module_path = "commands::reader",
              .fields = kReaderDocumentFields},
    TypeTable{.name = "ReaderDocumentPage",
              .module_path = "commands::reader",
              .fields = kReaderDocumentPageFields},
    TypeTable{.name = "ReaderDocumentBlock",
              .module_path = "commands::reader",
              .fields = kReaderDocumentBlockFields},
    TypeTable{.name = "ReaderDocumentBbox",
              .module_path = "commands::reader",
              .fields = kReaderDocumentBboxFields},
    TypeTable{.name = "ReaderDocumentSection",
              .module_path = "commands::reader",
              .fields = kReaderDocumentSectionFields},
    TypeTable{.name = "ReaderRenderedPage",
              .module_path = "commands::reader",
              .fields = kReaderRenderedPageFields},
    TypeTable{.name = "ReaderRenderedWord",
              .module_path = "commands::reader",
              .fields = kReaderRenderedWordFields},
};

}  // namespace

std::span<const bindings::TypeTable> reader_type_tables() {
    return kTables;
}

}  // namespace wim_dax::reader
