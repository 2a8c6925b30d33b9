#include "actions/actions_type_tables.h"

namespace wim_dax::actions {
namespace {

using bindings::FieldRow;
using bindings::TypeTable;

constexpr FieldRow kPostProcessRouteDebugFields[] = {
    {"route", "string"},
    {"word_count", "size"},
    {"has_correction_cue", "bool"},
    {"has_list_cue", "bool"},
    {"has_paragraph_cue", "bool"},
    {"has_transform_cue", "bool"},
    {"has_technical_tokens", "bool"},
    {"looks_incomplete", "bool"},
    {"score", "int32"},
};

constexpr TypeTable kTables[] = {
    TypeTable{.name = "PostProcessRouteDebug",
              .module_path = "actions::route",
              .fields = kPostProcessRouteDebugFields},
};

}  // namespace

std::span<const bindings::TypeTable> actions_type_tables() {
    return kTables;
}

}  // namespace wim_dax::actions
