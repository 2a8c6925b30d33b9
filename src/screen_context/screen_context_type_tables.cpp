#include "screen_context/screen_context_type_tables.h"

#include "bindings/table_store.h"
#include "screen_context/screen_context_record_fields.h"

namespace wim_dax::screen_context {
namespace {

using bindings::FieldRow;
using bindings::RenameRule;
using bindings::TypeKind;
using bindings::TypeTable;
using bindings::VariantRow;

constexpr FieldRow kOcrModelCatalogFields[] = {
    {"install_root", "string"},
    {"models", "list<OcrModelDescriptor>"},
};

constexpr FieldRow kOcrModelDescriptorFields[] = {
    {"id", "string"},
    {"title", "string"},
    {"vendor", "string"},
    {"description", "string"},
    {"source_kind", "OcrCatalogSourceKind"},
    {"backend", "OcrBackendKind"},
    {"size_hint_label", "string"},
    {"languages_label", "string"},
    {"installed", "bool"},
    {"storage_location", "ModelStorageLocation?", true},
    {"install_path", "string?"},
    {"selected", "bool"},
    {.name = "runnable",
     .shape = "bool",
     .docs = "Whether the app currently knows how to run inference for this entry.\n"
             "Whether the app can attempt inference for this entry with the files\n"
             "currently installed on disk."},
    {.name = "hf_repo_id",
     .shape = "string",
     .docs = "HuggingFace repo the in-app downloader pulls from."},
    {"license_label", "string"},
    {"upstream_url", "string"},
    {.name = "hf_repo_url",
     .shape = "string",
     .docs = "Public web URL pointing at the HF repo, surfaced in the UI for users\n"
             "who want to inspect the mirror before downloading."},
};

constexpr VariantRow kOcrCatalogSourceKindVariants[] = {
    {"LocalDirectory",
     "Copied from a folder the user picks (or auto-migrated from a known\n"
     "developer staging path on first launch)."},
    {"HuggingFace", "Downloaded by the app from Hugging Face."},
};

constexpr VariantRow kOcrBackendKindVariants[] = {
    {"PaddleDetRec", "Paddle-style detector + recognizer pair (PP-OCRv5)."},
    {"PaddleVl", "Reserved for PaddleOCR-VL stacks that can run in the local sidecar."},
    {"TransformersVl",
     "Generic transformers VL stack (LightOnOCR, Chandra, Qwen2.5-VL,\n"
     "GLM-OCR, olmOCR-2)."},
    {"MlxVl",
     "MLX-VLM stack for Apple Silicon OCR VLMs whose MLX-quantized weights\n"
     "the transformers loader cannot read (dots.ocr, Nanonets-OCR2)."},
    {"TessdataPack",
     "Tesseract `tessdata_best` traineddata packs that feed the existing\n"
     "backup engine; not a neural backend."},
};

constexpr TypeTable kTables[] = {
    TypeTable{
        .name = "OcrModelCatalog", .module_path = "ocr_models", .fields = kOcrModelCatalogFields},
    TypeTable{.name = "OcrModelDescriptor",
              .module_path = "ocr_models",
              .fields = kOcrModelDescriptorFields},
    TypeTable{.name = "OcrCatalogSourceKind",
              .module_path = "ocr_models",
              .kind = TypeKind::Enum,
              .docs = "How the catalog entry expects to be imported.",
              .rename_all = RenameRule::SnakeCase,
              .variants = kOcrCatalogSourceKindVariants},
    TypeTable{.name = "OcrBackendKind",
              .module_path = "ocr_models",
              .kind = TypeKind::Enum,
              .docs = "Inference runtime an entry uses once its files and backend are available.\n"
                      "Rows become runnable when their expected local assets are present.",
              .rename_all = RenameRule::SnakeCase,
              .variants = kOcrBackendKindVariants},
};

}  // namespace

std::span<const bindings::TypeTable> screen_context_type_tables() {
    static const bindings::TableStore tables = [] {
        bindings::TableStore store;
        store.add_records<ScreenContextDiagnostics>();
        store.add_enums<ContextCaptureStatus>();
        store.add(kTables);
        return store;
    }();
    return tables.tables();
}

}  // namespace wim_dax::screen_context
