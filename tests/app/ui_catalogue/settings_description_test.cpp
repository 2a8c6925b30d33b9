/*
 * Checks the description of AppSettings from three sides: its fields against a golden text, the
 * same fields against the settings field table and the record's members, and the set of types it
 * brings into a registry. Each test starts with an empty registry and asks the type index for a
 * reference to AppSettings; that call fills the registry, so it has to come before any lookup. The
 * second test walks the described fields, the table and the optional flags by one shared index,
 * which is why their sizes are asserted before the loop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "app/ui_catalogue/settings_members.h"
#include "app/ui_catalogue/shape_text.h"
#include "app/ui_catalogue/table_text.h"
#include "app/ui_catalogue/type_index.h"
#include "settings/settings_types.h"

namespace wim_dax::bindings {
namespace {

// One line per field, "<n> <key>: <type>[, with default][, skipped when serializing]", followed
// by its doc lines as stored, each after "  |".
std::string describe_fields(const RecordShape& record) {
    std::string text;
    int number = 0;
    for (const auto& field : record.fields) {
        // Numbers start at 1 and follow the record's order, so a field moved or inserted changes
        // the number of each line after it as well.
        text += std::to_string(++number) + " " + test::field_line(field) + "\n" +
                test::doc_lines(field.docs, "  ");
    }
    return text;
}

TEST(SettingsDescription, AppSettingsFieldsBeginWithTheWrittenTables) {
    TypeRegistry registry;
    const auto reference = app::ui_catalogue::type_index().reference("AppSettings", registry);
    ASSERT_TRUE(reference) << reference.error();
    const auto* entry = registry.find("wim_dax::settings::AppSettings");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->module_path, "settings");
    EXPECT_EQ(entry->docs, "");
    const auto* record = test::record_body(registry, entry->key);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->attributes.empty()) << "no container rule";
    // The written fields stand as written, first; a setting added since follows them, at the end
    // where a new field goes, and is checked by the test below.
    const std::string golden = test::golden_text("app_settings_description.txt");
    const std::string described = describe_fields(*record);
    // Just the prefix as long as the golden text is compared, so later fields are ignored here. If
    // the description is shorter, substr returns all of it and the comparison fails without
    // throwing.
    EXPECT_EQ(described.substr(0, golden.size()), golden);
}

// Counts lines, not line breaks: an empty text has 0, "a" has 1 and "a\nb" has 2.
std::size_t line_count(const std::string& docs) {
    return docs.empty() ? 0 : 1 + static_cast<std::size_t>(std::ranges::count(docs, '\n'));
}

// The description follows the field table and the record's members, checked apart from the
// golden text.
TEST(SettingsDescription, AppSettingsFieldsFollowTheTableAndTheMembers) {
    TypeRegistry registry;
    ASSERT_TRUE(app::ui_catalogue::type_index().reference("AppSettings", registry));
    const auto* record = test::record_body(registry, "wim_dax::settings::AppSettings");
    ASSERT_NE(record, nullptr);
    const auto& fields = record->fields;
    const auto& infos = settings::field_infos<settings::AppSettings>();
    // One flag for each member, in the order of the table, telling whether the member is optional.
    const auto optional = test::settings_optional_members();
    ASSERT_EQ(fields.size(), infos.size());
    ASSERT_EQ(optional.size(), infos.size());
    std::vector<std::string> without_default;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto& field = fields[i];
        SCOPED_TRACE(infos[i].key);
        EXPECT_EQ(*field.name, infos[i].key);
        if (!field.attributes.contains(AttributeKind::FieldDefault)) {
            without_default.push_back(*field.name);
        }
        // Only the number of lines is compared here, which finds doc lines lost or joined but not
        // a change of wording.
        EXPECT_EQ(line_count(field.docs), line_count(std::string(infos[i].docs)));
        ASSERT_TRUE(field.ty || !infos[i].written) << "only a field never written is untyped";
        if (!field.ty) {
            continue;
        }
        // The two stars go through the optional and then through the handle inside it; taking the
        // address avoids a copy and lets the pointer move to the inner shape below.
        const TypeShape* shape = &**field.ty;
        const auto* inner = std::get_if<OptionalShape>(&shape->value);
        // Checked both ways: an optional member must be described as optional, and a plain one
        // must not be.
        EXPECT_EQ(inner != nullptr, optional[i]);
        if (inner != nullptr) {
            // The optional layer is taken off first, so a path that may be missing is counted as a
            // path too.
            shape = &*inner->inner;
        }
        if (test::shape_text(*shape) == "path") {
            paths.push_back(*field.name);
        }
    }
    // Both lists are gathered in field order, so the order is compared along with the names. A new
    // setting without a default has to be added here.
    EXPECT_EQ(without_default,
              (std::vector<std::string>{"bindings", "push_to_talk", "audio_feedback",
                                        "external_script_path"}));
    EXPECT_EQ(paths, std::vector<std::string>{"markdown_export_dir"});

    // The one field looked at by name: it has no type and is skipped when writing, but still has a
    // default for when it is absent on input.
    const auto* keys = test::field_named(*record, "post_process_api_keys");
    ASSERT_NE(keys, nullptr);
    EXPECT_FALSE(keys->ty.has_value()) << "untyped";
    EXPECT_TRUE(keys->attributes.contains(AttributeKind::FieldDefault));
    EXPECT_TRUE(keys->attributes.contains(AttributeKind::SkipSerializing));
}

TEST(SettingsDescription, AppSettingsRegistersEachTypeItReachesOnce) {
    TypeRegistry registry;
    ASSERT_TRUE(app::ui_catalogue::type_index().reference("AppSettings", registry));
    // Besides the settings' own types, the set has the general ones that fields are built from:
    // List, Map, Path and String. A setting that brings in a new type needs its name here.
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
    std::set<std::string> names;
    for (const auto& entry : registry.entries()) {
        // insert reports false for a name already present. Without this check the set would
        // swallow a repeated name, such as one type registered under two modules.
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name << " registered twice";
    }
    EXPECT_EQ(names, expected);
    EXPECT_EQ(registry.size(), expected.size());
}

}  // namespace
}  // namespace wim_dax::bindings
