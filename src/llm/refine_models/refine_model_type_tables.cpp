#include "llm/refine_models/refine_model_type_tables.h"

namespace wim_dax::llm::refine_models {
namespace {

using bindings::FieldRow;
using bindings::RenameRule;
using bindings::TypeKind;
using bindings::TypeTable;
using bindings::VariantRow;

constexpr FieldRow kRefineModelCatalogFields[] = {
    {"providers", "list<RefineProviderStatus>"},
    {"models", "list<RefineModelDescriptor>"},
};

constexpr FieldRow kRefineProviderStatusFields[] = {
    {"id", "string"},      {"label", "string"}, {"available", "bool"}, {"local_only", "bool"},
    {"installed", "bool"}, {"running", "bool"}, {"detail", "string"},
};

constexpr FieldRow kRefineModelDescriptorFields[] = {
    {"id", "string"},
    {"title", "string"},
    {"description", "string"},
    {"source_kind", "RefineModelSourceKind"},
    {"source_label", "string"},
    {"runtime_provider_id", "string"},
    {"runtime_model_id", "string"},
    {"runtime_label", "string"},
    {"installed", "bool"},
    {"active", "bool"},
    {"runnable", "bool"},
    {"downloadable", "bool"},
    {"requires_api_key", "bool"},
    {"source_repo_id", "string?"},
    {"source_file_name", "string?"},
    {"source_url", "string?"},
    {"note", "string?"},
};

constexpr VariantRow kRefineModelSourceKindVariants[] = {
    {"Ollama"}, {"LmStudio"}, {"HuggingFace"}, {"WimDaxLocal"}, {"ManagedProvider"},
};

constexpr TypeTable kTables[] = {
    TypeTable{.name = "RefineModelCatalog",
              .module_path = "refine_models",
              .fields = kRefineModelCatalogFields},
    TypeTable{.name = "RefineProviderStatus",
              .module_path = "refine_models",
              .fields = kRefineProviderStatusFields},
    TypeTable{.name = "RefineModelDescriptor",
              .module_path = "refine_models",
              .fields = kRefineModelDescriptorFields},
    TypeTable{.name = "RefineModelSourceKind",
              .module_path = "refine_models",
              .kind = TypeKind::Enum,
              .rename_all = RenameRule::SnakeCase,
              .variants = kRefineModelSourceKindVariants},
};

}  // namespace

std::span<const bindings::TypeTable> refine_model_type_tables() {
    return kTables;
}

}  // namespace wim_dax::llm::refine_models
