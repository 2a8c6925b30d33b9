/*
 * Describes two record types and one enum of the external model storage as constant tables. The
 * accessor returns a view of an array with static lifetime, so callers own nothing and may keep
 * the span.
 */
#include "app/storage/model_storage_type_tables.h"

namespace wim_dax::app {
namespace {

using bindings::FieldRow;
using bindings::RenameRule;
using bindings::TypeKind;
using bindings::TypeTable;
using bindings::VariantRow;

// Names and types are plain strings, so the compiler cannot tell when they no longer agree with
// the type they describe; both have to be changed together.
constexpr FieldRow kExternalModelStorageStatusFields[] = {
    {"enabled", "bool"},          {"auto_detect", "bool"},
    {"connected", "bool"},        {"configured_path", "string?"},
    {"resolved_path", "string?"}, {"volume_name", "string?"},
    {"model_count", "uint32"},
};

constexpr FieldRow kExternalModelStorageDisconnectEventFields[] = {
    {"volume_name", "string?"},
    {"fell_back", "bool"},
};

constexpr VariantRow kModelStorageLocationVariants[] = {
    {"Local"},
    {"External"},
};

constexpr TypeTable kTables[] = {
    TypeTable{.name = "ExternalModelStorageStatus",
              .module_path = "external_model_storage",
              .fields = kExternalModelStorageStatusFields},
    TypeTable{.name = "ExternalModelStorageDisconnectEvent",
              .module_path = "external_model_storage",
              .fields = kExternalModelStorageDisconnectEventFields},
    TypeTable{.name = "ModelStorageLocation",
              .module_path = "external_model_storage",
              .kind = TypeKind::Enum,
              .rename_all = RenameRule::SnakeCase,
              .variants = kModelStorageLocationVariants},
};

}  // namespace

std::span<const bindings::TypeTable> model_storage_type_tables() {
    return kTables;
}

}  // namespace wim_dax::app
