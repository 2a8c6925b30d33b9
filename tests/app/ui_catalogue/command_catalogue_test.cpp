#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/ui_catalogue/catalogue_json.h"
#include "app/ui_catalogue/catalogue_rows.h"
#include "app/ui_catalogue/collect_ui_bindings.h"
#include "app/ui_catalogue/settings_members.h"
#include "app/ui_catalogue/shape_text.h"
#include "app/ui_catalogue/type_index.h"
#include "command_frame/router/command_rows.h"
#include "settings/app_settings.h"
#include "settings/record_fields.h"
#include "support/build_paths.h"
#include "support/process.h"
#include "support/wire_key.h"

namespace wim_dax::bindings {
namespace {

using test::field_named;
using test::record_body;
using test::shape_text;
using wim_dax::test::lower_camel;

const app::ui_catalogue::CommandCatalogue& catalogue() {
    return test::described_catalogue();
}

const CommandDescription& command(int number) {
    return catalogue().commands.at(static_cast<std::size_t>(number - 1));
}

const FieldDescription* settings_field(const std::string& name) {
    const auto* body = record_body(catalogue().types, "wim_dax::settings::AppSettings");
    return body == nullptr ? nullptr : field_named(*body, name);
}

TEST(CommandCatalogue, HoldsTheCommandsOfTheTableInItsOrder) {
    const auto& commands = catalogue().commands;
    const auto& rows = test::command_table();
    ASSERT_EQ(commands.size(), command_frame::router::command_rows().size());
    ASSERT_EQ(rows.size(), commands.size());
    std::set<std::string> names;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].number, static_cast<int>(i + 1));
        EXPECT_EQ(commands[i].name, rows[i].name) << "command " << i + 1;
        names.insert(commands[i].name);
        EXPECT_FALSE(commands[i].deprecation);
    }
    EXPECT_EQ(names.size(), rows.size()) << "every name is distinct";
    EXPECT_EQ(command(1).name, "change_binding");
    EXPECT_EQ(command(308).name, "prepare_ocr_runtime");
    EXPECT_EQ(command(374).name, "convo_is_audio_capturing");
    EXPECT_EQ(command(375).name, "get_binding_clashes");
    EXPECT_EQ(command(376).name, "get_desktop_routes");
    EXPECT_EQ(command(377).name, "get_settings_notices");
    EXPECT_EQ(command(378).name, "log_page_error");
    EXPECT_EQ(command(379).name, "get_startup_notices");
}

TEST(CommandCatalogue, ArgumentsAndResultsAreThoseOfTheTable) {
    std::map<std::size_t, int> by_count;
    for (const auto& row : test::command_table()) {
        const auto& described = command(row.number);
        std::vector<std::string> keys;
        std::vector<std::string> shapes;
        for (const auto& argument : described.arguments) {
            keys.push_back(lower_camel(argument.name));
            shapes.push_back(shape_text(argument.ty));
        }
        EXPECT_EQ(keys, std::vector<std::string>(row.wire_keys.begin(), row.wire_keys.end()))
            << row.name;
        EXPECT_EQ(shapes, std::vector<std::string>(row.shapes.begin(), row.shapes.end()))
            << row.name;
        EXPECT_EQ(described.result ? shape_text(*described.result) : "", row.result) << row.name;
        ++by_count[described.arguments.size()];
    }
    EXPECT_EQ(by_count, (std::map<std::size_t, int>{
                            {0, 108}, {1, 201}, {2, 42}, {3, 15}, {4, 7}, {5, 4}, {6, 1}, {9, 1}}));
}

TEST(CommandCatalogue, ArgumentsHaveTheWidthsOfTheTable) {
    struct Case {
        int number;
        std::string_view argument;
        std::string_view shape;
    };
    const Case cases[] = {
        {54, "min_words", "size"},
        {89, "strength", "uint8"},
        {41, "threshold", "float64"},
        {5, "volume", "float32"},
        {27, "volume", "float32"},
        {8, "scale", "float32"},
        {142, "playback_rate", "float32?"},
        {64, "threshold_ms", "uint32"},
        {270, "port", "uint16"},
        {227, "process_id", "int32"},
        {275, "offset", "size"},
        {282, "id", "int64"},
        {291, "names", "map<string, string>"},
        {314, "id", "int64"},
        {343, "id", "string"},
        {344, "id", "string"},
        {173, "wav_bytes", "list<uint8>"},
        {371, "wav_bytes", "list<uint8>"},
        {78, "model_ids", "map<string, string>"},
        {25, "voice_id", "string?"},
        {87, "words", "list<string>?"},
        {93, "enabled", "bool?"},
        {128, "level", "LogLevel"},
        {141, "preset_id", "string"},
        {142, "preset_id", "string?"},
        {88, "entries", "list<DictionaryEntry>"},
    };
    for (const auto& c : cases) {
        const auto& arguments = command(c.number).arguments;
        const auto found =
            std::ranges::find(arguments, std::string(c.argument), &ArgumentDescription::name);
        ASSERT_NE(found, arguments.end()) << c.number << " " << c.argument;
        EXPECT_EQ(shape_text(found->ty), c.shape) << c.number << " " << c.argument;
    }
}

TEST(CommandCatalogue, AsyncCommandsAreTheRoutersTasks) {
    const auto& async = test::async_numbers();
    const auto rows = command_frame::router::command_rows();
    for (int number = 1; number <= static_cast<int>(rows.size()); ++number) {
        const bool listed = std::ranges::find(async, number) != async.end();
        EXPECT_EQ(command(number).is_async, listed) << "command " << number;
        EXPECT_EQ(rows[number - 1].mode == command_frame::router::CommandMode::Task, listed)
            << "command " << number;
    }
}

TEST(CommandCatalogue, FallibleResultsAreWrappedWithAStringError) {
    const std::map<int, std::string> bare{
        {43, "list<string>"},
        {106, "string"},
        {121, "ExternalModelStorageDisconnectEvent?"},
        {132, "bool"},
        {198, "WindowsMicrophonePermissionStatus"},
        {207, "CustomSounds"},
        {210, "bool"},
        {256, "list<string>"},
        {294, "OllamaStatus"},
        {298, "list<OllamaModelInfo>"},
        {304, "list<string>"},
        {312, "list<string>"},
        {375, "list<map<string, string>>"},
        {376, "map<string, string>"},
        {377, "list<string>"},
        {379, "list<string>"},
    };
    const std::set<int> without{118, 206, 225};
    int wrapped = 0;
    const auto count = static_cast<int>(catalogue().commands.size());
    for (int number = 1; number <= count; ++number) {
        const auto& result = command(number).result;
        if (without.contains(number)) {
            EXPECT_FALSE(result) << "command " << number;
            continue;
        }
        ASSERT_TRUE(result) << "command " << number;
        const auto text = shape_text(*result);
        if (const auto found = bare.find(number); found != bare.end()) {
            EXPECT_EQ(text, found->second) << "command " << number;
            continue;
        }
        EXPECT_TRUE(text.starts_with("result<") && text.ends_with(", string>"))
            << "command " << number << ": " << text;
        ++wrapped;
    }
    EXPECT_EQ(wrapped, count - static_cast<int>(bare.size() + without.size()));
    EXPECT_EQ(shape_text(*command(3).result), "result<none, string>");
    EXPECT_EQ(shape_text(*command(177).result), "result<ModelInfo?, string>");
    EXPECT_EQ(shape_text(*command(112).result), "result<size, string>");
}

TEST(CommandCatalogue, DocTextsAreStoredLineByLineWithTheirLeadingBlank) {
    const std::set<int> documented{60,  93,  95,  96,  105, 106, 114, 115, 132, 144, 148, 174,
                                   175, 217, 218, 221, 235, 236, 239, 240, 247, 248, 287, 288,
                                   292, 293, 313, 314, 315, 316, 317, 318, 319, 320, 321, 322,
                                   323, 351, 352, 353, 375, 376, 377, 378, 379};
    for (int number = 1; number <= static_cast<int>(catalogue().commands.size()); ++number) {
        EXPECT_EQ(!command(number).docs.empty(), documented.contains(number))
            << "command " << number;
    }
    for (const auto& [number, text] : test::quoted_docs()) {
        // One text ends in a paragraph of ours after the quoted part.
        const auto& docs = command(number).docs;
        EXPECT_EQ(number == 352 ? docs.substr(0, text.size()) : docs, text) << "command " << number;
    }
    EXPECT_NE(command(321).docs.find("picker.\n\n Supported"), std::string::npos);
    EXPECT_NE(command(351).docs.find("`Info.plist`.  On other"), std::string::npos);
}

TEST(CommandCatalogue, IsBuiltIntoOneAllocationAndTheSameEveryTime) {
    TypeRegistry first_types;
    TypeRegistry second_types;
    const auto first = app::ui_catalogue::collect_ui_bindings(first_types);
    const auto second = app::ui_catalogue::collect_ui_bindings(second_types);
    EXPECT_EQ(first.size(), command_frame::router::command_rows().size());
    EXPECT_EQ(first.capacity(), first.size());
    const auto dump = app::ui_catalogue::catalogue_json(first, first_types);
    EXPECT_EQ(dump, app::ui_catalogue::catalogue_json(second, second_types));

    const auto printed = wim_dax::test::run_process({CATALOGUE_DUMP});
    EXPECT_EQ(printed.exit_code, 0);
    EXPECT_EQ(printed.output, dump + "\n");
}

TEST(CommandCatalogue, RegistersTheOwnTypesInTheOrderOfTheirTables) {
    const auto& types = catalogue().types;
    const auto& headings = test::type_headings();
    std::set<std::string> keys;
    std::size_t own = 0;
    for (const auto& entry : types.entries()) {
        keys.insert(entry.key);
        if (!entry.key.starts_with("wim_dax::")) {
            continue;
        }
        ASSERT_LT(own, headings.size());
        const auto& heading = headings[own++];
        EXPECT_EQ(entry.name, heading.name);
        EXPECT_EQ(entry.module_path, heading.module_path) << entry.name;
        EXPECT_EQ(entry.key, "wim_dax::" + entry.module_path + "::" + entry.name);
        ASSERT_TRUE(entry.body) << entry.name;
        EXPECT_EQ(std::holds_alternative<EnumShape>(entry.body->value),
                  heading.kind == TypeKind::Enum)
            << entry.name;
        EXPECT_TRUE(entry.generics.empty()) << entry.name;
    }
    EXPECT_EQ(own, headings.size());
    EXPECT_EQ(keys.size(), types.size()) << "each type once";
    EXPECT_EQ(app::ui_catalogue::type_index().tables().size(), headings.size());
}

TEST(CommandCatalogue, BuiltInTypesAreRegisteredByTheirFirstCommands) {
    TypeRegistry registry;
    std::map<std::string, int> first_by;
    const auto rows = command_frame::router::command_rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto size = registry.size();
        ASSERT_TRUE(app::ui_catalogue::describe_command(rows[i], registry,
                                                        app::ui_catalogue::type_index()));
        for (std::size_t at = size; at < registry.size(); ++at) {
            first_by[registry.entries()[at].key] = static_cast<int>(i + 1);
        }
    }
    const std::map<std::string, int> expected{
        {"text", 1},
        {"wim_dax::shortcut::BindingResponse", 1},
        {"wim_dax::settings::ShortcutBinding", 1},
        {"result", 1},
        {"list", 43},
        {"map", 78},
        {"path", 125},
        {"wim_dax::settings::AppSettings", 125},
        {"wim_dax::managers::history::HistoryEntry", 274},
        {"wim_dax::managers::history::HistoryEntriesPage", 275},
    };
    for (const auto& [key, number] : expected) {
        EXPECT_EQ(first_by[key], number) << key;
    }
    const auto& first = registry.entries();
    EXPECT_EQ(first[0].key, "text");
    EXPECT_EQ(first[1].key, "wim_dax::shortcut::BindingResponse");
    EXPECT_EQ(first[2].key, "wim_dax::settings::ShortcutBinding");
    EXPECT_EQ(first[3].key, "result");
}

TEST(CommandCatalogue, AttributesStandWhereTheTypesCarryThem) {
    std::map<std::string, int> rename_all;
    int documented = 0;
    int defaults = 0;
    std::vector<std::string> tagged;
    std::vector<std::string> aliased;
    std::vector<std::string> skipped;
    for (const auto& entry : catalogue().types.entries()) {
        documented += entry.docs.empty() ? 0 : 1;
        if (!entry.body) {
            continue;
        }
        const Attributes* attributes = nullptr;
        if (const auto* record = std::get_if<RecordShape>(&entry.body->value)) {
            attributes = &record->attributes;
            for (const auto& field : record->fields) {
                defaults += field.attributes.contains(AttributeKind::FieldDefault) ? 1 : 0;
                if (field.attributes.contains(AttributeKind::Aliases)) {
                    EXPECT_EQ(field.attributes.at(AttributeKind::Aliases),
                              AttributeValue(std::vector<std::string>{"style"}));
                    EXPECT_EQ(field.attributes.at(AttributeKind::RenameSerialize),
                              AttributeValue("tuning"));
                    EXPECT_EQ(field.attributes.at(AttributeKind::RenameDeserialize),
                              AttributeValue("tuning"));
                    aliased.push_back(entry.name + "." + *field.name);
                }
                if (field.attributes.contains(AttributeKind::SkipSerializing)) {
                    EXPECT_FALSE(field.ty);
                    skipped.push_back(entry.name + "." + *field.name);
                }
            }
        } else {
            const auto& enumeration = std::get<EnumShape>(entry.body->value);
            attributes = &enumeration.attributes;
            if (attributes->contains(AttributeKind::Tag)) {
                EXPECT_EQ(attributes->at(AttributeKind::Tag), AttributeValue("kind"));
                EXPECT_EQ(attributes->at(AttributeKind::Content), AttributeValue("value"));
                tagged.push_back(entry.name);
            }
        }
        if (attributes->contains(AttributeKind::RenameAllSerialize)) {
            EXPECT_EQ(attributes->at(AttributeKind::RenameAllSerialize),
                      attributes->at(AttributeKind::RenameAllDeserialize));
            ++rename_all[std::get<std::string>(attributes->at(AttributeKind::RenameAllSerialize))];
        }
    }
    EXPECT_EQ(documented, 17);
    EXPECT_EQ(defaults, 208);
    EXPECT_EQ(rename_all,
              (std::map<std::string, int>{{"snake_case", 56}, {"lowercase", 5}, {"camelCase", 1}}));
    EXPECT_EQ(tagged, std::vector<std::string>{"TtsStyleControlValue"});
    EXPECT_EQ(aliased,
              (std::vector<std::string>{"TtsVoicePreset.tuning", "TtsVoicePresetInput.tuning"}));
    EXPECT_EQ(skipped, std::vector<std::string>{"AppSettings.post_process_api_keys"});
}

TEST(CommandCatalogue, SettingsRecordIsDescribedFromItsFieldTable) {
    const auto* body = record_body(catalogue().types, "wim_dax::settings::AppSettings");
    ASSERT_NE(body, nullptr);
    const auto& infos = settings::field_infos<settings::AppSettings>();
    const auto optional = test::settings_optional_members();
    ASSERT_EQ(body->fields.size(), infos.size());
    ASSERT_EQ(optional.size(), infos.size());
    for (std::size_t i = 0; i < infos.size(); ++i) {
        const auto& field = body->fields[i];
        EXPECT_EQ(field.name, std::string(infos[i].key));
        const bool defaulted = field.attributes.contains(AttributeKind::FieldDefault);
        EXPECT_EQ(defaulted, infos[i].presence == settings::Presence::Defaulted) << *field.name;
        const bool nullable = field.ty && std::holds_alternative<OptionalShape>((*field.ty)->value);
        EXPECT_EQ(nullable, optional[i]) << *field.name;
        EXPECT_EQ(field.docs.empty(), infos[i].docs.empty()) << *field.name;
    }
    EXPECT_TRUE(body->attributes.empty());
    EXPECT_TRUE(body->fields[0].attributes.empty());
    EXPECT_EQ(shape_text(**settings_field("bindings")->ty), "map<string, ShortcutBinding>");
    EXPECT_EQ(shape_text(**settings_field("markdown_export_dir")->ty), "path?");
    EXPECT_EQ(shape_text(**settings_field("history_limit")->ty), "size");
    EXPECT_EQ(shape_text(**settings_field("paste_delay_ms")->ty), "uint64");
    EXPECT_EQ(shape_text(**settings_field("custom_filler_words")->ty), "list<string>?");
    EXPECT_FALSE(
        settings_field("external_script_path")->attributes.contains(AttributeKind::FieldDefault));
    const auto screen =
        std::ranges::count(settings_field("screen_context_ocr_neural_model_id")->docs, '\n');
    EXPECT_EQ(screen, 4);  // five lines
    EXPECT_EQ(std::ranges::count(settings_field("http_api_enabled")->docs, '\n'), 2);
    EXPECT_EQ(settings_field("http_api_port")->docs,
              " Port the loopback API binds to when `http_api_enabled` is true.");
}

}  // namespace
}  // namespace wim_dax::bindings
