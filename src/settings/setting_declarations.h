#pragma once

// What each top-level setting declares besides its type and default (app_settings_fields.def):
// which route changes it instead of a plain patch, whether only the window may set it, and the
// range a stored value is put back into.

#include <span>
#include <string_view>

#include "settings/settings_types.h"

namespace wim_dax::settings {

// The route or place that owns a key a plain patch of the local API may not change, for one
// reason per group; Open for a key a patch may change.
enum class SettingGroup {
    Open,
    Shortcuts,
    RuntimeState,
    PlatformEffects,
    SpeechModel,
    Microphone,
    Validated,
    ClamshellMicrophone,
    OutputDevice,
    Translation,
    SpeechPreference,
    SpeechSelection,
    CreativeAudio,
    RuntimePaths,
    AudioEnhancement,
    Overlay,
    Refinement,
    ScreenContext,
    OcrModel,
    KeyStatus,
    AppLanguage,
    ExternalScript,
    WriteRules,
    Snippets,
    Appearance,
    LocalApiServer,
    LocalApiToken,
    ProviderKeys,
    SpeechRuntime,
};

// WindowOnly: the setting names a program the app runs as the user, so only the user chooses
// it, in the window.
enum class SettingAccess { Api, WindowOnly };

struct SettingDeclaration {
    std::string_view key;
    SettingGroup group;
    SettingAccess access;
};

// Every top-level setting, in declaration order.
std::span<const SettingDeclaration> setting_declarations();
// Exact, case-sensitive; none for an unknown key.
const SettingDeclaration* find_setting_declaration(std::string_view key);
// Whether the field named `key` differs between the records; false for an unknown key.
bool setting_differs(std::string_view key, const AppSettings& a, const AppSettings& b);

// Puts every field declared with a range back to its default when its value is outside the
// range or not finite; true when it changed one.
bool normalize_declared_ranges(AppSettings& settings);

}  // namespace wim_dax::settings
