#include "llm/ollama/ollama_type_tables.h"

namespace wim_dax::llm::ollama {
namespace {

using bindings::FieldRow;
using bindings::TypeTable;

constexpr FieldRow kOllamaStatusFields[] = {
    {"installed", "bool"},
    {"running", "bool"},
    {"models", "list<string>"},
};

constexpr FieldRow kOllamaModelInfoFields[] = {
    {"id", "string"},
    {"label", "string"},
    {"description", "string"},
    {"is_pulled", "bool"},
};

constexpr TypeTable kTables[] = {
    TypeTable{.name = "OllamaStatus", .module_path = "ollama", .fields = kOllamaStatusFields},
    TypeTable{.name = "OllamaModelInfo", .module_path = "ollama", .fields = kOllamaModelInfoFields},
};

}  // namespace

std::span<const bindings::TypeTable> ollama_type_tables() {
    return kTables;
}

}  // namespace wim_dax::llm::ollama
