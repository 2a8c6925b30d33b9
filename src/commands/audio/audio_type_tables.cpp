#include "commands/audio/audio_type_tables.h"

namespace wim_dax::commands::audio {
namespace {

using bindings::FieldRow;
using bindings::RenameRule;
using bindings::TypeKind;
using bindings::TypeTable;
using bindings::VariantRow;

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

constexpr FieldRow kAudioDeviceFields[] = {
    {"index", "string"},
    {"name", "string"},
    {"is_default", "bool"},
};

constexpr FieldRow kCustomSoundsFields[] = {
    {"start", "bool"},
    {"stop", "bool"},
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
    TypeTable{
        .name = "AudioDevice", .module_path = "commands::audio", .fields = kAudioDeviceFields},
    TypeTable{
        .name = "CustomSounds", .module_path = "commands::audio", .fields = kCustomSoundsFields},
};

}  // namespace

std::span<const bindings::TypeTable> audio_type_tables() {
    return kTables;
}

}  // namespace wim_dax::commands::audio
