/*
 * Builds one store of type tables describing the settings records and enumerations, and hands out
 * a view of it. For an enumeration, two sources meet in add_enum: `EnumNames` gives the type's
 * name and the stored names of its variants, while an `EnumTable` specialisation gives the module
 * path, the rename rule and the docs. Records bring their own field tables, and the tagged style
 * control value has a table written by hand. build_tables puts all of these into the store, and
 * settings_type_tables runs it on the first call and keeps the result for the rest of the process.
 */
#include "settings/settings_type_tables.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "bindings/table_store.h"
#include "settings/app_settings.h"
#include "settings/record_fields.h"

namespace wim_dax::settings {
namespace {

using bindings::FieldRow;
using bindings::RenameRule;
using bindings::TypeKind;
using bindings::TypeTable;
using bindings::VariantRow;

// Where each enumeration is described and how its declared names become stored names.
template <SettingsEnum E>
struct EnumTable;

// Base for enumerations described without any docs. It supplies the two members that add_enum
// reads besides the module path and the rename rule; the empty span has size 0, so each variant
// row gets an empty doc text.
struct Undocumented {
    static constexpr std::string_view docs = {};
    static constexpr std::span<const std::string_view> variant_docs = {};
};

// `rule` is pasted behind `RenameRule::`, so it must be the bare name of an enumerator. The
// closing semicolon is left to the place of use. An enumeration with docs of its own can't use
// this macro and has its specialisation written out further down.
#define WIM_DAX_ENUM_TABLE(Type, module, rule)                     \
    template <>                                                    \
    struct EnumTable<Type> : Undocumented {                        \
        static constexpr std::string_view module_path = module;    \
        static constexpr RenameRule rename_all = RenameRule::rule; \
    }

WIM_DAX_ENUM_TABLE(SoundTheme, "settings", SnakeCase);
WIM_DAX_ENUM_TABLE(AcousticProfile, "settings", SnakeCase);
WIM_DAX_ENUM_TABLE(TranslationOutputMode, "settings", SnakeCase);
WIM_DAX_ENUM_TABLE(TranslationRoutePreference, "settings", SnakeCase);
WIM_DAX_ENUM_TABLE(TranslationBilingualLayout, "settings", SnakeCase);
WIM_DAX_ENUM_TABLE(TranslationDestinationMode, "settings", SnakeCase);
WIM_DAX_ENUM_TABLE(SelectionTranslationDestinationMode, "settings", SnakeCase);
WIM_DAX_ENUM_TABLE(TtsEnginePreference, "settings", SnakeCase);
WIM_DAX_ENUM_TABLE(TtsAutoReadbackMode, "settings", SnakeCase);
WIM_DAX_ENUM_TABLE(TtsAutoReadbackScope, "settings", SnakeCase);
WIM_DAX_ENUM_TABLE(TtsReadbackTextMode, "settings", SnakeCase);
WIM_DAX_ENUM_TABLE(OverlayPosition, "settings", LowerCase);
WIM_DAX_ENUM_TABLE(LogLevel, "settings", LowerCase);
WIM_DAX_ENUM_TABLE(ModelUnloadTimeout, "settings", SnakeCase);
WIM_DAX_ENUM_TABLE(RecordingRetentionPeriod, "settings", SnakeCase);
WIM_DAX_ENUM_TABLE(PasteMethod, "settings", SnakeCase);
WIM_DAX_ENUM_TABLE(ClipboardHandling, "settings", SnakeCase);
WIM_DAX_ENUM_TABLE(AutoSubmitKey, "settings", SnakeCase);
WIM_DAX_ENUM_TABLE(ContextCaptureMode, "settings", SnakeCase);
WIM_DAX_ENUM_TABLE(OcrQualityMode, "settings", SnakeCase);
// This entry and the next carry the module path `post_processing`; the other enumerations here use
// `settings`.
WIM_DAX_ENUM_TABLE(PostProcessMode, "post_processing", LowerCase);
WIM_DAX_ENUM_TABLE(PostProcessCleanupLevel, "post_processing", LowerCase);
WIM_DAX_ENUM_TABLE(KeyboardImplementation, "settings", SnakeCase);
WIM_DAX_ENUM_TABLE(TypingTool, "settings", SnakeCase);
WIM_DAX_ENUM_TABLE(MarkdownExportContentSource, "settings", SnakeCase);

#undef WIM_DAX_ENUM_TABLE

// Written out because its variants have docs. It doesn't derive from `Undocumented`, so it has to
// declare all four members that add_enum reads.
template <>
struct EnumTable<RecordingOverlayStyle> {
    static constexpr std::string_view module_path = "settings";
    static constexpr RenameRule rename_all = RenameRule::LowerCase;
    static constexpr std::string_view docs = {};
    // Matched to the variants by position only: the text at index i describes
    // `EnumNames<RecordingOverlayStyle>::names[i]`. Reordering the stored names without reordering
    // these texts still compiles and puts the docs on the wrong variants. Adjacent literals
    // without a comma between them form one entry.
    static constexpr std::array<std::string_view, 4> variant_docs{
        "Pill-shaped overlay with a small waveform — the historical\n"
        "default. Sits at the chosen `OverlayPosition`.",
        "Wider overlay with a full waveform, partial-text strip, and a\ncancel button.",
        "Tiny dot in the corner — the smallest possible \"I'm recording\"\n"
        "indicator. Useful when you want zero distraction.",
        "macOS-only: hugs the camera notch area at the top of the\n"
        "screen. Outside macOS this falls back to `Compact` at the top.",
    };
};

// Here the type itself has docs but its variants have none, hence the explicit empty span.
template <>
struct EnumTable<ScreenContextOcrEngine> {
    static constexpr std::string_view module_path = "settings";
    static constexpr RenameRule rename_all = RenameRule::SnakeCase;
    static constexpr std::string_view docs =
        "Selects which OCR engine the screen-context worker should use.\n"
        "\n"
        "`NativeThenBackup` is the default: try the platform's built-in OCR first\n"
        "(macOS Vision, Windows.Media.Ocr) and fall back to the bundled cross-platform\n"
        "backup (Tesseract) on failure, timeout, or empty result. Linux always falls\n"
        "straight through to the backup engine since there is no first-party native\n"
        "OCR. `BackupOnly` forces the cross-platform engine everywhere — useful for\n"
        "QA parity, Intel Mac experiments, or comparing engines.";
    static constexpr std::span<const std::string_view> variant_docs = {};
};

// Documents both the type and its variants; the variant texts follow the order of the stored
// names, as for RecordingOverlayStyle.
template <>
struct EnumTable<WatchFolderOutputFormat> {
    static constexpr std::string_view module_path = "settings";
    static constexpr RenameRule rename_all = RenameRule::SnakeCase;
    static constexpr std::string_view docs =
        "Output format for files written by the watch-folder service.";
    static constexpr std::array<std::string_view, 3> variant_docs{
        "Plain transcript next to the source file as `<basename>.txt`.",
        "SubRip subtitles (`.srt`); only meaningful when the engine\n"
        "produced timed segments (Whisper / Parakeet today).",
        "WebVTT subtitles (`.vtt`); same caveat as SRT.",
    };
};

// A style control value travels as {"kind": variant, "value": payload}.
constexpr std::array kStyleControlVariants{
    VariantRow{.name = "Number", .payload = "float32"},
    VariantRow{.name = "Boolean", .payload = "bool"},
    VariantRow{.name = "Text", .payload = "string"},
};

// Not a `SettingsEnum` but a variant with payloads, so add_enum can't describe it. The name comes
// from the type's `OwnWriter`, which keeps the two from drifting apart. `tag` and `content` name
// the two members of the JSON object, and the rows list the payloads in the order of the
// alternatives in `TtsStyleControlValue::value`: float, bool, string.
constexpr TypeTable kStyleControlTable{.name = bindings::OwnWriter<TtsStyleControlValue>::name,
                                       .module_path = "settings",
                                       .kind = TypeKind::Enum,
                                       .rename_all = RenameRule::SnakeCase,
                                       .variants = kStyleControlVariants,
                                       .tag = "kind",
                                       .content = "value"};

// Makes the table of one enumeration by walking its stored names, so a variant added to
// `EnumNames` appears here without further work, only without docs until a text is added at the
// same index.
template <SettingsEnum E>
void add_enum(bindings::TableStore& store) {
    using Table = EnumTable<E>;
    std::vector<VariantRow> rows;
    const auto& names = EnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The stored name goes in unchanged as `wire`, and the declared name is derived from it.
        // That derived text is handed to the store, and the row takes what `keep` returns. The
        // bound on `variant_docs` covers enumerations with fewer texts than variants: with a size
        // of 0 each index falls back to an empty text.
        rows.push_back(VariantRow{
            .name = store.keep(bindings::declared_name(names[i])),
            .docs = i < Table::variant_docs.size() ? Table::variant_docs[i] : std::string_view{},
            .wire = names[i]});
    }
    // The table is passed without variants; its rows travel beside it and are moved, so `rows`
    // must not be read after this call.
    store.add_enum(TypeTable{.name = EnumNames<E>::name,
                             .module_path = Table::module_path,
                             .kind = TypeKind::Enum,
                             .docs = Table::docs,
                             .rename_all = Table::rename_all},
                   std::move(rows));
}

// The comma fold runs from left to right, so the enumerations are added in the order in which the
// caller lists them.
template <SettingsEnum... Enums>
void add_enums(bindings::TableStore& store) {
    (add_enum<Enums>(store), ...);
}

// The settings records and enumerations, built once.
bindings::TableStore build_tables() {
    bindings::TableStore store;
    // Each record named here must have its field table visible through the included headers. A new
    // nested record has to be added to this list to be described.
    store.add_records<ShortcutBinding, PostProcessProvider, LLMPrompt, DictionaryEntry,
                      ToneDefinition, WriteRuleMatchers, WriteRuleOverrides, WriteRule, Snippet,
                      WatchFolderConfig, TtsVoiceTuningSettings, TtsVoicePreset,
                      TtsVoicePresetInput, AppSettings>();
    // An enumeration listed without an `EnumTable` specialisation fails to compile, because the
    // primary template is only declared. The reverse goes unnoticed: a specialisation missing from
    // this list compiles, but its enumeration never reaches the store.
    add_enums<
        SoundTheme, AcousticProfile, TranslationOutputMode, TranslationRoutePreference,
        TranslationBilingualLayout, TranslationDestinationMode, SelectionTranslationDestinationMode,
        TtsEnginePreference, TtsAutoReadbackMode, TtsAutoReadbackScope, TtsReadbackTextMode,
        OverlayPosition, RecordingOverlayStyle, LogLevel, ModelUnloadTimeout,
        RecordingRetentionPeriod, PasteMethod, ClipboardHandling, AutoSubmitKey, ContextCaptureMode,
        OcrQualityMode, ScreenContextOcrEngine, PostProcessMode, PostProcessCleanupLevel,
        KeyboardImplementation, TypingTool, MarkdownExportContentSource, WatchFolderOutputFormat>(
        store);
    store.add(kStyleControlTable);
    return store;
}

}  // namespace

std::span<const bindings::TypeTable> settings_type_tables() {
    // Initialised once, even when several threads make the first call together. The span points
    // into this object, so it must stay static: a local store would leave callers with a dangling
    // view.
    static const bindings::TableStore tables = build_tables();
    return tables.tables();
}

}  // namespace wim_dax::settings
