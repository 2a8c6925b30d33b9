#include "shortcut/shortcut_type_tables.h"

namespace wim_dax::shortcut {
namespace {

using bindings::FieldRow;
using bindings::TypeTable;

constexpr FieldRow kBindingResponseFields[] = {
    {"success", "bool"},
    {"binding", "ShortcutBinding?"},
    {"error", "string?"},
};

constexpr FieldRow kImplementationChangeResultFields[] = {
    {"success", "bool"},
    {.name = "reset_bindings",
     .shape = "list<string>",
     .docs = "List of binding IDs that were reset to defaults due to incompatibility"},
};

constexpr TypeTable kTables[] = {
    TypeTable{
        .name = "BindingResponse", .module_path = "shortcut", .fields = kBindingResponseFields},
    TypeTable{.name = "ImplementationChangeResult",
              .module_path = "shortcut",
              .docs = "Result of changing keyboard implementation",
              .fields = kImplementationChangeResultFields},
};

}  // namespace

std::span<const bindings::TypeTable> shortcut_type_tables() {
    return kTables;
}

}  // namespace wim_dax::shortcut
