/*
 * Builds the type descriptions of four audio types once and hands out a view of them. AudioDevice
 * and CustomSounds are described from their record traits, while the permission status and its
 * enum are spelled out here, so a change to either in audio_commands.h needs the same change in
 * this table.
 */
#include "commands/audio/audio_type_tables.h"

#include "audio_toolkit/recording/feedback_sounds_record_fields.h"
#include "bindings/table_store.h"
#include "commands/audio/audio_record_fields.h"

namespace wim_dax::commands::audio {
namespace {

using bindings::FieldRow;
using bindings::RenameRule;
using bindings::TypeKind;
using bindings::TypeTable;
using bindings::VariantRow;

// The access fields name their type as text, which has to match the name of the enum's table in
// kTables.
constexpr FieldRow kWindowsMicrophonePermissionStatusFields[] = {
    {"supported", "bool"},
    {"overall_access", "PermissionAccess"},
    {"device_access", "PermissionAccess"},
    {"app_access", "PermissionAccess"},
    {"desktop_app_access", "PermissionAccess"},
};

constexpr VariantRow kPermissionAccessVariants[] = {
    {"Allowed"},
    {"Denied"},
    {"Unknown"},
};

constexpr TypeTable kTables[] = {
    TypeTable{.name = "WindowsMicrophonePermissionStatus",
              .module_path = "commands::audio",
              .fields = kWindowsMicrophonePermissionStatusFields},
    TypeTable{.name = "PermissionAccess",
              .module_path = "commands::audio",
              .kind = TypeKind::Enum,
              .rename_all = RenameRule::SnakeCase,
              .variants = kPermissionAccessVariants},
};

}  // namespace

std::span<const bindings::TypeTable> audio_type_tables() {
    // The first call fills the store; it is static because the returned span owns nothing.
    static const bindings::TableStore tables = [] {
        bindings::TableStore store;
        store.add_records<AudioDevice, CustomSounds>();
        store.add(kTables);
        return store;
    }();
    return tables.tables();
}

}  // namespace wim_dax::commands::audio
