/*
 * Groups the application settings record with the records and enums listed beside it under one
 * module path, as a compile-time constant.
 */
#pragma once

// The boundary types described under the module path "settings".

#include "app/ui_catalogue/types/module_group.h"
#include "settings/record_fields.h"

namespace wim_dax::app::ui_catalogue::types {

// A type from the settings namespace does not land here by itself: Snippet is listed under
// "snippets", and DictionaryEntry and WriteRule under "post_processing". Moving a type between
// groups changes the module path its name is listed under, but not the name, which comes from its
// traits.
inline constexpr ModuleGroup<
    settings::AppSettings, settings::ShortcutBinding, settings::PostProcessProvider,
    settings::LLMPrompt, settings::WatchFolderConfig, settings::TtsVoiceTuningSettings,
    settings::TtsVoicePreset, settings::TtsVoicePresetInput, settings::SoundTheme,
    settings::AcousticProfile, settings::TranslationOutputMode,
    settings::TranslationRoutePreference, settings::TranslationBilingualLayout,
    settings::TranslationDestinationMode, settings::SelectionTranslationDestinationMode,
    settings::TtsEnginePreference, settings::TtsAutoReadbackMode, settings::TtsAutoReadbackScope,
    settings::TtsReadbackTextMode, settings::OverlayPosition, settings::RecordingOverlayStyle,
    settings::LogLevel, settings::ModelUnloadTimeout, settings::RecordingRetentionPeriod,
    settings::PasteMethod, settings::ClipboardHandling, settings::AutoSubmitKey,
    settings::ContextCaptureMode, settings::OcrQualityMode, settings::ScreenContextOcrEngine,
    settings::KeyboardImplementation, settings::TypingTool, settings::MarkdownExportContentSource,
    settings::WatchFolderOutputFormat>
    kSettingsTypes{"settings"};

}  // namespace wim_dax::app::ui_catalogue::types
