/*
 * Ties each enumeration to the strings it is stored under, through an EnumNames specialisation
 * whose array is indexed by the enumerator's value. to_stored_name reads the array at that index,
 * and from_stored_name searches it and casts the index back. Both therefore need enumerators that
 * count up from 0 without gaps, and a name list of the same length and order. Inserting or moving
 * an enumerator means doing the same in its name list, while changing a string changes which
 * stored values are understood.
 */
#pragma once

// The closed choices of the settings, with the names they are stored under.

#include <array>
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "bindings/record_traits.h"
#include "platform/json/json_source.h"

namespace wim_dax::settings {

enum class SoundTheme { Marimba, Pop, Custom };
enum class AcousticProfile { Normal, Quiet };
// Source stands for no translation: the normalisation code then leaves the translation provider
// alone in local privacy mode and does not count Ollama as in use for translation.
enum class TranslationOutputMode { Source, Translated, Bilingual };
enum class TranslationRoutePreference { Auto, WhisperEnglish, OfflinePack, LocalAi, RemoteAi };
enum class TranslationBilingualLayout { TranslationThenSource, SourceThenTranslation };
enum class TranslationDestinationMode { PreviewThenPaste, PasteInPlace };
enum class SelectionTranslationDestinationMode { PreviewThenReplace, ReplaceSelection };
// Auto and System lead to the same provider id, "system_builtin", in
// tts_provider_for_engine_preference.
enum class TtsEnginePreference { Auto, System, SherpaOnnx, Sidecar };
enum class TtsAutoReadbackMode { Off, AfterOutput, AfterPreviewConfirm };
enum class TtsAutoReadbackScope { DictationOnly, DictationAndSelection };
// FinalOutput does not last beside bilingual translation output: ensure_default_tts_presets turns
// it into TranslatedBlock.
enum class TtsReadbackTextMode { FinalOutput, TranslatedBlock };
enum class OverlayPosition { None, Top, Bottom };
enum class RecordingOverlayStyle { Compact, Detailed, Minimal, Notch };
enum class LogLevel { Trace, Debug, Info, Warn, Error };
// The order is not by duration, as Sec5 comes after Hour1, so enumerators can't be compared to
// find the shorter timeout.
enum class ModelUnloadTimeout { Never, Immediately, Min2, Min5, Min10, Min15, Hour1, Sec5 };
enum class RecordingRetentionPeriod { Never, PreserveLimit, Days3, Weeks2, Months3 };
// None stands third here, so a value-initialised PasteMethod is CtrlV, unlike OverlayPosition,
// where it is None.
enum class PasteMethod { CtrlV, Direct, None, ShiftInsert, CtrlShiftV, ExternalScript };
enum class ClipboardHandling { DontModify, CopyToClipboard };
enum class AutoSubmitKey { Enter, CtrlEnter, CmdEnter };
enum class ContextCaptureMode { AlwaysFrequent, AdaptiveCache, MostlyOnDemand };
enum class OcrQualityMode { Fast, Balanced, Accurate };
enum class ScreenContextOcrEngine { Auto, NativeOnly, BackupOnly, NativeThenBackup };
enum class PostProcessMode { Literal, Intent };
enum class PostProcessCleanupLevel { Raw, Light, Medium, High };
enum class KeyboardImplementation { Shell, TolvaKeys };
enum class TypingTool { Auto, Wtype, Kwtype, Dotool, Ydotool, Xdotool };
enum class MarkdownExportContentSource { Final, Raw };
enum class WatchFolderOutputFormat { Text, Srt, Vtt };

}  // namespace wim_dax::settings

namespace wim_dax::bindings {

// The stored names of each enumeration, in declaration order.
#define WIM_DAX_ENUM_NAMES(Type, ...)                                                       \
    template <>                                                                             \
    struct EnumNames<settings::Type> {                                                      \
        static constexpr std::string_view name = #Type;                                     \
        static constexpr std::array names = std::to_array<std::string_view>({__VA_ARGS__}); \
    }

// A name has to be unique only within its own list, since each lookup searches one enumeration:
// "custom" and "auto" can't clash with names elsewhere.
WIM_DAX_ENUM_NAMES(SoundTheme, "marimba", "pop", "custom");
WIM_DAX_ENUM_NAMES(AcousticProfile, "normal", "quiet");
WIM_DAX_ENUM_NAMES(TranslationOutputMode, "source", "translated", "bilingual");
WIM_DAX_ENUM_NAMES(TranslationRoutePreference, "auto", "whisper_english", "offline_pack",
                   "local_ai", "remote_ai");
WIM_DAX_ENUM_NAMES(TranslationBilingualLayout, "translation_then_source",
                   "source_then_translation");
WIM_DAX_ENUM_NAMES(TranslationDestinationMode, "preview_then_paste", "paste_in_place");
WIM_DAX_ENUM_NAMES(SelectionTranslationDestinationMode, "preview_then_replace",
                   "replace_selection");
WIM_DAX_ENUM_NAMES(TtsEnginePreference, "auto", "system", "sherpa_onnx", "sidecar");
WIM_DAX_ENUM_NAMES(TtsAutoReadbackMode, "off", "after_output", "after_preview_confirm");
WIM_DAX_ENUM_NAMES(TtsAutoReadbackScope, "dictation_only", "dictation_and_selection");
WIM_DAX_ENUM_NAMES(TtsReadbackTextMode, "final_output", "translated_block");
WIM_DAX_ENUM_NAMES(OverlayPosition, "none", "top", "bottom");
WIM_DAX_ENUM_NAMES(RecordingOverlayStyle, "compact", "detailed", "minimal", "notch");
// These names have to stay lower case, because log_level_from_name lowers its input before
// comparing it with them.
WIM_DAX_ENUM_NAMES(LogLevel, "trace", "debug", "info", "warn", "error");
// Digits follow the unit without an underscore. Min2 has the value 2 and so reads "min2", and Sec5
// has the value 7 and reads "sec5".
WIM_DAX_ENUM_NAMES(ModelUnloadTimeout, "never", "immediately", "min2", "min5", "min10", "min15",
                   "hour1", "sec5");
WIM_DAX_ENUM_NAMES(RecordingRetentionPeriod, "never", "preserve_limit", "days3", "weeks2",
                   "months3");
WIM_DAX_ENUM_NAMES(PasteMethod, "ctrl_v", "direct", "none", "shift_insert", "ctrl_shift_v",
                   "external_script");
WIM_DAX_ENUM_NAMES(ClipboardHandling, "dont_modify", "copy_to_clipboard");
WIM_DAX_ENUM_NAMES(AutoSubmitKey, "enter", "ctrl_enter", "cmd_enter");
WIM_DAX_ENUM_NAMES(ContextCaptureMode, "always_frequent", "adaptive_cache", "mostly_on_demand");
WIM_DAX_ENUM_NAMES(OcrQualityMode, "fast", "balanced", "accurate");
WIM_DAX_ENUM_NAMES(ScreenContextOcrEngine, "auto", "native_only", "backup_only",
                   "native_then_backup");
WIM_DAX_ENUM_NAMES(PostProcessMode, "literal", "intent");
WIM_DAX_ENUM_NAMES(PostProcessCleanupLevel, "raw", "light", "medium", "high");
WIM_DAX_ENUM_NAMES(KeyboardImplementation, "shell", "tolva_keys");
WIM_DAX_ENUM_NAMES(TypingTool, "auto", "wtype", "kwtype", "dotool", "ydotool", "xdotool");
WIM_DAX_ENUM_NAMES(MarkdownExportContentSource, "final", "raw");
WIM_DAX_ENUM_NAMES(WatchFolderOutputFormat, "text", "srt", "vtt");

#undef WIM_DAX_ENUM_NAMES

// Log levels are also read in any letter case and as the numbers 1 (trace) to 5 (error).
template <>
struct WiderReader<settings::LogLevel> {
    static json::ReadResult<void> read(json::JsonSource& source, settings::LogLevel& out);
};

}  // namespace wim_dax::bindings

namespace wim_dax::settings {

using bindings::EnumNames;

template <typename E>
concept SettingsEnum = bindings::BoundaryEnum<E>;

// The value must be a declared enumerator, as the array is indexed without a bounds check.
// RecordingOverlayStyle::Minimal has the value 2 and gives "minimal". The returned view points at
// a string literal and stays valid for the whole run.
template <SettingsEnum E>
constexpr std::string_view to_stored_name(E value) {
    return EnumNames<E>::names[static_cast<std::size_t>(value)];
}

// The variant stored under `name` (exact, case-sensitive), or the unknown-variant message.
template <SettingsEnum E>
std::expected<E, std::string> from_stored_name(std::string_view name) {
    const auto& names = EnumNames<E>::names;
    // The position of the match is the enumerator's value: "bilingual" is found at index 2 and
    // becomes TranslationOutputMode::Bilingual.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            return static_cast<E>(i);
        }
    }
    // No default is substituted for an unknown name, so the caller decides whether to reject the
    // input or fall back.
    return std::unexpected(json::unknown_variant_message(name, names));
}

// Log levels are also accepted in any letter case.
std::expected<LogLevel, std::string> log_level_from_name(std::string_view name);

}  // namespace wim_dax::settings
