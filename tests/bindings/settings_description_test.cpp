/*
 * Checks how the settings record is described to the bindings: the text of its fields, and the set
 * of types that describing it pulls in. Both tests start from an empty TypeRegistry and ask the
 * type index for a reference to AppSettings, which fills the registry as a side effect. The
 * entries are read back only after that call has succeeded. The first test renders the record's
 * fields into one text for a golden file, while the second compares the registered names with a
 * written list.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "bindings/shape_text.h"
#include "bindings/table_text.h"
#include "bindings/type_index.h"

namespace wim_dax::bindings {
namespace {

// One line per field, "<n> <key>: <type>[, with default][, skipped when serializing]", followed
// by its doc lines as stored, each after "  |".
std::string describe_fields(const RecordShape& record) {
    std::string text;
    int number = 0;
    // Fields are numbered from 1 in the order the record holds them, so moving a field changes the
    // golden text even when nothing else about it does.
    for (const auto& field : record.fields) {
        text += std::to_string(++number) + " " + test::field_line(field) + "\n" +
                test::doc_lines(field.docs, "  ");
    }
    return text;
}

TEST(SettingsDescription, AppSettingsFieldsEqualTheWrittenTables) {
    TypeRegistry registry;
    const auto reference = type_index().reference("AppSettings", registry);
    ASSERT_TRUE(reference) << reference.error();
    // The reference is asked for by bare name, but the registry is searched by a key qualified
    // with the namespace.
    const auto* entry = registry.find("wim_dax::settings::AppSettings");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->module_path, "settings");
    EXPECT_EQ(entry->docs, "");
    // The null check that follows must stay fatal, since the body is dereferenced right after it.
    const auto* record = test::record_body(registry, entry->key);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->attributes.empty()) << "no container rule";
    EXPECT_EQ(describe_fields(*record), test::golden_text("app_settings_description.txt"));
}

TEST(SettingsDescription, AppSettingsRegistersEachTypeItReachesOnce) {
    TypeRegistry registry;
    ASSERT_TRUE(type_index().reference("AppSettings", registry));
    const std::set<std::string> expected{
        "AcousticProfile",
        "AppSettings",
        "AutoSubmitKey",
        "ClipboardHandling",
        "ContextCaptureMode",
        "DictionaryEntry",
        "KeyboardImplementation",
        "LLMPrompt",
        "List",
        "LogLevel",
        "Map",
        "MarkdownExportContentSource",
        "ModelUnloadTimeout",
        "OcrQualityMode",
        "OverlayPosition",
        "PasteMethod",
        "Path",
        "PostProcessCleanupLevel",
        "PostProcessMode",
        "PostProcessProvider",
        "RecordingOverlayStyle",
        "RecordingRetentionPeriod",
        "ScreenContextOcrEngine",
        "SelectionTranslationDestinationMode",
        "ShortcutBinding",
        "Snippet",
        "SoundTheme",
        "String",
        "ToneDefinition",
        "TranslationBilingualLayout",
        "TranslationDestinationMode",
        "TranslationOutputMode",
        "TranslationRoutePreference",
        "TtsAutoReadbackMode",
        "TtsAutoReadbackScope",
        "TtsEnginePreference",
        "TtsReadbackTextMode",
        "TtsStyleControlValue",
        "TtsVoicePreset",
        "TtsVoiceTuningSettings",
        "TypingTool",
        "WatchFolderConfig",
        "WatchFolderOutputFormat",
        "WriteRule",
        "WriteRuleMatchers",
        "WriteRuleOverrides",
    };
    // A set alone would swallow duplicates, so the result of insert is tested: second is false
    // when a name has been seen before, even if the two entries have different keys.
    std::set<std::string> names;
    for (const auto& entry : registry.entries()) {
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name << " registered twice";
    }
    EXPECT_EQ(names, expected);
    // Equal sets do not rule out a repeated entry; the size comparison ties the registry's own
    // count to the list as well.
    EXPECT_EQ(registry.size(), expected.size());
}

}  // namespace
}  // namespace wim_dax::bindings
