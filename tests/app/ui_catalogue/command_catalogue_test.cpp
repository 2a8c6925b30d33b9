/*
 * Holds the described command catalogue against the sources it has to agree with: the router's
 * command rows, the declared setting setters, the settings field table and the rows written down
 * by hand for the tests. Most tests read one described catalogue through the small lookup helpers
 * and compare shapes as text. Where the router's rows are paired with the catalogue by index, the
 * pairing rests on both having the same order, which the first test checks. Two tests build afresh
 * into empty registries, because they look at the building itself: that it repeats exactly, and
 * which command first brings in a type.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/ui_catalogue/catalogue_json.h"
#include "app/ui_catalogue/catalogue_rows.h"
#include "app/ui_catalogue/collect_ui_bindings.h"
#include "app/ui_catalogue/settings_members.h"
#include "app/ui_catalogue/shape_text.h"
#include "app/ui_catalogue/type_index.h"
#include "command_frame/router/command_rows.h"
#include "command_frame/router/setting_setters.h"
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

// The described command of that name; a name the catalogue lacks fails the test.
const CommandDescription& command(std::string_view name) {
    // The reference returned points into the catalogue's own list, so callers can keep it for as
    // long as the catalogue lives.
    const auto& commands = catalogue().commands;
    const auto found = std::ranges::find(commands, name, &CommandDescription::name);
    if (found == commands.end()) {
        ADD_FAILURE() << "the catalogue has no command " << name;
        // ADD_FAILURE marks the test as failed but does not leave the function, so something must
        // still be returned. The object is static because a reference to a local one would dangle.
        static const CommandDescription missing;
        return missing;
    }
    return *found;
}

// Null both when the settings type has no record body and when the record has no such field, so
// one check by the caller covers both.
const FieldDescription* settings_field(const std::string& name) {
    const auto* body = record_body(catalogue().types, "wim_dax::settings::AppSettings");
    return body == nullptr ? nullptr : field_named(*body, name);
}

TEST(CommandCatalogue, HoldsTheCommandsOfTheTableInItsOrder) {
    const auto& commands = catalogue().commands;
    const auto table = command_frame::router::command_rows();
    // Stops here on a mismatch, since the loop below indexes both lists with the same i.
    ASSERT_EQ(commands.size(), table.size());
    std::set<std::string> names;
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(commands[i].name, table[i].name) << "command " << i + 1;
        names.insert(commands[i].name);
        EXPECT_FALSE(commands[i].deprecation);
    }
    EXPECT_EQ(names.size(), commands.size()) << "every name is distinct";
    // The written-down rows and the settings' declared setters name the same commands, each once.
    std::set<std::string> written;
    // emplace reports false in second when the name is already in the set. Sharing one set between
    // both loops thus catches a repeat within a source as well as a name found in both.
    for (const auto& row : test::command_table()) {
        EXPECT_TRUE(written.emplace(row.name).second) << row.name << " is written twice";
    }
    for (const auto& row : command_frame::router::setting_setters::kRows) {
        EXPECT_TRUE(written.emplace(row.name).second) << row.name << " is also written down";
    }
    // Set equality works both ways: a new command that was not written down fails, and so does a
    // written name that the catalogue no longer has.
    EXPECT_EQ(written, names);
}

TEST(CommandCatalogue, ADeclaredSetterTakesTheShapeOfItsSettingAndAnswersNothing) {
    for (const auto& row : command_frame::router::setting_setters::kRows) {
        const std::string name(row.name);
        // Cuts the setting's name out of the command's. For change_ptt_setting the start is 7, the
        // length of "change_", and the count is 18 - 15 = 3, where 15 is the length of prefix and
        // suffix together, which leaves "ptt". A setter named on another pattern would be cut in
        // the wrong place and find no field.
        const auto* field = settings_field(name.substr(
            std::string("change_").size(), name.size() - std::string("change__setting").size()));
        // The field is dereferenced below, so a missing one has to end the test. The same goes for
        // the argument count before arguments[0] and for the result.
        ASSERT_NE(field, nullptr) << name;
        const auto& described = command(name);
        ASSERT_EQ(described.arguments.size(), 1u) << name;
        EXPECT_EQ(described.arguments[0].name, row.arguments) << name;
        EXPECT_EQ(shape_text(described.arguments[0].ty), shape_text(**field->ty)) << name;
        ASSERT_TRUE(described.result) << name;
        // A setter can fail, so its answer is still a result: nothing on success, a string on
        // error.
        EXPECT_EQ(shape_text(*described.result), "result<none, string>") << name;
    }
}

// Compares whole lists, so the number and the order of the arguments count as well as their keys
// and shapes.
TEST(CommandCatalogue, ArgumentsAndResultsAreThoseOfTheTable) {
    for (const auto& row : test::command_table()) {
        const auto& described = command(row.name);
        std::vector<std::string> keys;
        std::vector<std::string> shapes;
        for (const auto& argument : described.arguments) {
            // The catalogue keeps argument names as declared while the written rows hold the keys
            // sent over the wire, so the name is converted before comparing.
            keys.push_back(lower_camel(argument.name));
            shapes.push_back(shape_text(argument.ty));
        }
        EXPECT_EQ(keys, std::vector<std::string>(row.wire_keys.begin(), row.wire_keys.end()))
            << row.name;
        EXPECT_EQ(shapes, std::vector<std::string>(row.shapes.begin(), row.shapes.end()))
            << row.name;
        // Both sides use empty text for a command without a result, so such a command needs no
        // branch of its own.
        EXPECT_EQ(described.result ? shape_text(*described.result) : "", row.result) << row.name;
    }
}

// Pins number widths and optionals by name, because similar arguments differ: history and
// correction ids are int64 while story audio ids are strings, and a port is uint16 where offsets
// are size.
TEST(CommandCatalogue, ArgumentsHaveTheWidthsOfTheTable) {
    struct Case {
        std::string_view command;
        std::string_view argument;
        std::string_view shape;
    };
    const Case cases[] = {
        {"change_markdown_export_min_words_setting", "min_words", "size"},
        {"change_max_rewrite_strength_setting", "strength", "uint8"},
        {"change_word_correction_threshold_setting", "threshold", "float64"},
        {"change_audio_feedback_volume_setting", "volume", "float32"},
        {"change_tts_volume_setting", "volume", "float32"},
        {"change_app_font_scale_setting", "scale", "float32"},
        {"tts_speak_reader", "playback_rate", "float32?"},
        {"change_screen_context_idle_threshold_ms_setting", "threshold_ms", "uint32"},
        {"set_http_api_port", "port", "uint16"},
        {"start_meeting", "process_id", "int32"},
        {"get_history_entries_page", "offset", "size"},
        {"delete_history_entry", "id", "int64"},
        {"update_history_entry_speaker_display_names", "names", "map<string, string>"},
        {"delete_correction", "id", "int64"},
        {"toggle_story_audio_starred", "id", "string"},
        {"rename_story_audio", "id", "string"},
        {"convert_voice_recording", "wav_bytes", "list<uint8>"},
        {"convo_send_audio_turn", "wav_bytes", "list<uint8>"},
        {"change_translation_model_ids_setting", "model_ids", "map<string, string>"},
        {"change_tts_default_voice_id_setting", "voice_id", "string?"},
        {"change_custom_filler_words_setting", "words", "list<string>?"},
        {"change_write_rules_enabled_setting", "enabled", "bool?"},
        {"set_log_level", "level", "LogLevel"},
        {"tts_speak_with_preset", "preset_id", "string"},
        {"tts_speak_reader", "preset_id", "string?"},
        {"update_personal_dictionary", "entries", "list<DictionaryEntry>"},
    };
    for (const auto& c : cases) {
        const auto& arguments = command(c.command).arguments;
        const auto found =
            std::ranges::find(arguments, std::string(c.argument), &ArgumentDescription::name);
        // Names the command and argument and ends the test if there is no match, because the end
        // iterator must not be dereferenced on the next line.
        ASSERT_NE(found, arguments.end()) << c.command << " " << c.argument;
        EXPECT_EQ(shape_text(found->ty), c.shape) << c.command << " " << c.argument;
    }
}

// Which commands run as tasks is declared once, in the command declarations; the catalogue
// tells the pages the same.
TEST(CommandCatalogue, AsyncCommandsAreTheRoutersTasks) {
    const auto rows = command_frame::router::command_rows();
    ASSERT_EQ(rows.size(), catalogue().commands.size());
    std::size_t tasks = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool task = rows[i].mode == command_frame::router::CommandMode::Task;
        EXPECT_EQ(catalogue().commands[i].is_async, task) << rows[i].name;
        tasks += task ? 1 : 0;
    }
    // Both modes have to occur. If every row had the same mode, the loop above would agree
    // throughout and still show nothing about telling them apart.
    EXPECT_GT(tasks, 0u);
    EXPECT_LT(tasks, rows.size());
    // Three commands fixed by name, so that a mode changed in the declarations shows up here even
    // though the catalogue follows it.
    EXPECT_TRUE(command("tts_speak").is_async);
    EXPECT_TRUE(command("change_acoustic_profile_setting").is_async);
    EXPECT_FALSE(command("change_ptt_setting").is_async);
}

// Sorts the commands into three groups: those in bare answer with the plain shape, those in
// without answer nothing, and the rest must answer result<..., string>. A new command that cannot
// fail therefore has to be added to one of the two lists.
TEST(CommandCatalogue, FallibleResultsAreWrappedWithAStringError) {
    const std::map<std::string, std::string> bare{
        {"get_available_typing_tools", "list<string>"},
        {"get_keyboard_implementation", "string"},
        {"get_external_model_storage_disconnect_event", "ExternalModelStorageDisconnectEvent?"},
        {"check_apple_intelligence_available", "bool"},
        {"get_windows_microphone_permission_status", "WindowsMicrophonePermissionStatus"},
        {"check_custom_sounds", "CustomSounds"},
        {"is_recording", "bool"},
        {"get_active_speech_analysis_downloads", "list<string>"},
        {"check_ollama_status", "OllamaStatus"},
        {"get_recommended_ollama_models", "list<OllamaModelInfo>"},
        {"get_active_refine_installs", "list<string>"},
        {"get_active_ocr_downloads", "list<string>"},
        {"get_binding_clashes", "list<map<string, string>>"},
        {"get_desktop_routes", "map<string, string>"},
        {"get_settings_notices", "list<string>"},
        {"get_startup_notices", "list<string>"},
    };
    const std::set<std::string> without{"cancel_operation", "play_test_sound",
                                        "request_meeting_permissions"};
    // Looks up each listed name first. The main loop walks the catalogue's commands, so it would
    // pass over a listed name that the catalogue no longer has, while command() fails on it.
    for (const auto& [name, result] : bare) {
        EXPECT_TRUE(command(name).result) << name;
    }
    for (const auto& name : without) {
        EXPECT_FALSE(command(name).result) << name;
    }
    for (const auto& described : catalogue().commands) {
        const auto& name = described.name;
        if (without.contains(name)) {
            continue;
        }
        ASSERT_TRUE(described.result) << name;
        const auto text = shape_text(*described.result);
        // A bare result is compared in full and then skips the wrapper check below, which it could
        // not meet.
        if (const auto found = bare.find(name); found != bare.end()) {
            EXPECT_EQ(text, found->second) << name;
            continue;
        }
        // Only the wrapper is checked here: result<size, string> passes whatever the success type
        // is. The samples after the loop fix some success types exactly.
        EXPECT_TRUE(text.starts_with("result<") && text.ends_with(", string>"))
            << name << ": " << text;
    }
    EXPECT_EQ(shape_text(*command("change_ptt_setting").result), "result<none, string>");
    EXPECT_EQ(shape_text(*command("get_model_info").result), "result<ModelInfo?, string>");
    EXPECT_EQ(shape_text(*command("import_snippets").result), "result<size, string>");
}

// A declaration's documentation text reaches the catalogue line by line, each line with a
// leading blank; a declaration without one has none.
TEST(CommandCatalogue, DocTextsAreStoredLineByLineWithTheirLeadingBlank) {
    const auto rows = command_frame::router::command_rows();
    ASSERT_EQ(rows.size(), catalogue().commands.size());
    std::size_t documented = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& docs = catalogue().commands[i].docs;
        const std::string_view declared = rows[i].docs;
        // Docs must be present on both sides or absent on both; a text that appears on one side
        // alone fails even though the loop then moves on.
        EXPECT_EQ(docs.empty(), declared.empty()) << rows[i].name;
        if (declared.empty()) {
            continue;
        }
        ++documented;
        std::string unblanked;
        // Takes the blanks off again and compares with the declaration. The stored " a\n\n b" is
        // read as " a", an empty line and " b", and gives "a\n\nb". The last line has no break
        // after it, so end is capped at the size and no newline is added.
        for (std::size_t at = 0; at <= docs.size();) {
            const auto end = std::min(docs.find('\n', at), docs.size());
            const std::string_view line(docs.data() + at, end - at);
            // An empty line is stored without a blank, and front() may not be called on an empty
            // view.
            if (!line.empty()) {
                EXPECT_EQ(line.front(), ' ') << rows[i].name << ": " << line;
                unblanked.append(line.substr(1));
            }
            if (end < docs.size()) {
                unblanked.push_back('\n');
            }
            at = end + 1;
        }
        EXPECT_EQ(unblanked, declared) << rows[i].name;
    }
    // Without this the test would pass with no text compared at all, if the declarations had lost
    // their docs.
    EXPECT_GT(documented, 0u);
    for (const auto& [name, text] : test::quoted_docs()) {
        // One text ends in a paragraph of ours after the quoted part.
        const auto& docs = command(name).docs;
        EXPECT_EQ(name == "get_app_icon" ? docs.substr(0, text.size()) : docs, text) << name;
    }
    // The empty line between paragraphs stays empty, and the line after it keeps its leading
    // blank.
    EXPECT_NE(command("import_dictionary_file").docs.find("picker.\n\n Supported"),
              std::string::npos);
    // Double blanks inside a line are kept as they are, not folded into one.
    EXPECT_NE(command("list_installed_apps").docs.find("`Info.plist`.  On other"),
              std::string::npos);
}

// Each build gets its own empty registry, because a shared one would already hold the first
// build's types when the second began.
TEST(CommandCatalogue, IsBuiltIntoOneAllocationAndTheSameEveryTime) {
    TypeRegistry first_types;
    TypeRegistry second_types;
    const auto first = app::ui_catalogue::collect_ui_bindings(first_types);
    const auto second = app::ui_catalogue::collect_ui_bindings(second_types);
    EXPECT_EQ(first.size(), command_frame::router::command_rows().size());
    // Equal capacity and size show that the list was given its full size in advance; growing step
    // by step would usually leave spare room or move the elements.
    EXPECT_EQ(first.capacity(), first.size());
    const auto dump = app::ui_catalogue::catalogue_json(first, first_types);
    EXPECT_EQ(dump, app::ui_catalogue::catalogue_json(second, second_types));

    // The dump program builds the catalogue in a process of its own, so equal output also shows
    // that the text does not depend on this process's state. It ends its output with a newline
    // that the JSON text itself lacks.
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
        // Built-in entries such as "text" or "list" have keys without this prefix. They may stand
        // anywhere between the own types, so they are skipped without advancing own.
        if (!entry.key.starts_with("wim_dax::")) {
            continue;
        }
        // Guards the index below when the registry holds more own types than there are headings;
        // the count after the loop catches the opposite case.
        ASSERT_LT(own, headings.size());
        const auto& heading = headings[own++];
        EXPECT_EQ(entry.name, heading.name);
        EXPECT_EQ(entry.module_path, heading.module_path) << entry.name;
        // The key is put together from the other two parts: module path settings and name
        // ShortcutBinding give wim_dax::settings::ShortcutBinding.
        EXPECT_EQ(entry.key, "wim_dax::" + entry.module_path + "::" + entry.name);
        ASSERT_TRUE(entry.body) << entry.name;
        EXPECT_EQ(std::holds_alternative<EnumShape>(entry.body->value),
                  heading.kind == TypeKind::Enum)
            << entry.name;
        EXPECT_TRUE(entry.generics.empty()) << entry.name;
    }
    EXPECT_EQ(own, headings.size());
    // The set drops repeated keys, so a type registered twice would make it smaller than the
    // registry.
    EXPECT_EQ(keys.size(), types.size()) << "each type once";
    EXPECT_EQ(app::ui_catalogue::type_index().tables().size(), headings.size());
}

// Describes the commands one by one in table order and notes what each adds to the registry.
// Moving a command in the table can change which one is first to bring in a type, and so the
// expected names.
TEST(CommandCatalogue, BuiltInTypesAreRegisteredByTheirFirstCommands) {
    TypeRegistry registry;
    std::map<std::string, std::string> first_by;
    const auto rows = command_frame::router::command_rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // New entries are appended, so those from the old size onwards were added by this command.
        // A command whose types are all known adds none.
        const auto size = registry.size();
        ASSERT_TRUE(app::ui_catalogue::describe_command(rows[i], registry,
                                                        app::ui_catalogue::type_index()));
        for (std::size_t at = size; at < registry.size(); ++at) {
            first_by[registry.entries()[at].key] = rows[i].name;
        }
    }
    const std::map<std::string, std::string> expected{
        {"text", "change_binding"},
        {"wim_dax::shortcut::BindingResponse", "change_binding"},
        {"wim_dax::settings::ShortcutBinding", "change_binding"},
        {"result", "change_binding"},
        {"list", "get_available_typing_tools"},
        {"map", "change_translation_model_ids_setting"},
        {"path", "get_app_settings"},
        {"wim_dax::settings::AppSettings", "get_app_settings"},
        {"wim_dax::managers::history::HistoryEntry", "get_history_entries"},
        {"wim_dax::managers::history::HistoryEntriesPage", "get_history_entries_page"},
    };
    for (const auto& [key, name] : expected) {
        // operator[] gives an empty string for a type that was never registered, which differs
        // from the expected name and is reported as a failure.
        EXPECT_EQ(first_by[key], name) << key;
    }
    // Fixes the order within the first command: a record is entered before the type of its field,
    // here BindingResponse before the ShortcutBinding it holds, and the result wrapper comes after
    // both.
    const auto& first = registry.entries();
    EXPECT_EQ(first[0].key, "text");
    EXPECT_EQ(first[1].key, "wim_dax::shortcut::BindingResponse");
    EXPECT_EQ(first[2].key, "wim_dax::settings::ShortcutBinding");
    EXPECT_EQ(first[3].key, "result");
}

// Counts the attributes over the whole registry and compares totals and name lists, so an
// attribute that is lost or turns up on another type is noticed without a row for each type.
// Adding a type with docs, defaults or a rename rule means updating the numbers below.
TEST(CommandCatalogue, AttributesStandWhereTheTypesCarryThem) {
    std::map<std::string, int> rename_all;
    int documented = 0;
    int defaults = 0;
    std::vector<std::string> tagged;
    std::vector<std::string> aliased;
    std::vector<std::string> skipped;
    for (const auto& entry : catalogue().types.entries()) {
        // Counted before the check for a body, so docs on an entry without one are included.
        documented += entry.docs.empty() ? 0 : 1;
        if (!entry.body) {
            continue;
        }
        // Set in both branches below, so the rename check after them serves records and enums
        // alike.
        const Attributes* attributes = nullptr;
        if (const auto* record = std::get_if<RecordShape>(&entry.body->value)) {
            attributes = &record->attributes;
            for (const auto& field : record->fields) {
                // The settings record's defaults follow its field table (tested below).
                if (entry.key != "wim_dax::settings::AppSettings") {
                    defaults += field.attributes.contains(AttributeKind::FieldDefault) ? 1 : 0;
                }
                // Every aliased field has to be one that is written and read as "tuning" and also
                // accepted as "style"; an alias for any other field fails here.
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
                    // A field left out when serializing has no shape for the pages, so its type
                    // must be absent.
                    EXPECT_FALSE(field.ty);
                    skipped.push_back(entry.name + "." + *field.name);
                }
            }
        } else {
            const auto& enumeration = std::get<EnumShape>(entry.body->value);
            attributes = &enumeration.attributes;
            // A tagged enum puts the variant's name under "kind" and its payload under "value".
            if (attributes->contains(AttributeKind::Tag)) {
                EXPECT_EQ(attributes->at(AttributeKind::Tag), AttributeValue("kind"));
                EXPECT_EQ(attributes->at(AttributeKind::Content), AttributeValue("value"));
                tagged.push_back(entry.name);
            }
        }
        if (attributes->contains(AttributeKind::RenameAllSerialize)) {
            // Types are written and read under the same rule, which is why one count per rule is
            // enough.
            EXPECT_EQ(attributes->at(AttributeKind::RenameAllSerialize),
                      attributes->at(AttributeKind::RenameAllDeserialize));
            ++rename_all[std::get<std::string>(attributes->at(AttributeKind::RenameAllSerialize))];
        }
    }
    EXPECT_EQ(documented, 17);
    EXPECT_EQ(defaults, 73);
    EXPECT_EQ(rename_all,
              (std::map<std::string, int>{{"snake_case", 56}, {"lowercase", 5}, {"camelCase", 1}}));
    EXPECT_EQ(tagged, std::vector<std::string>{"TtsStyleControlValue"});
    EXPECT_EQ(aliased,
              (std::vector<std::string>{"TtsVoicePreset.tuning", "TtsVoicePresetInput.tuning"}));
    EXPECT_EQ(skipped, std::vector<std::string>{"AppSettings.post_process_api_keys"});
}

// Walks three lists side by side by index: the described fields, the settings field table and the
// flags for optional members. Hence the two size checks before the loop.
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
        // A field without a shape counts as not nullable; testing field.ty first also keeps the
        // missing shape from being dereferenced.
        const bool nullable = field.ty && std::holds_alternative<OptionalShape>((*field.ty)->value);
        EXPECT_EQ(nullable, optional[i]) << *field.name;
        // Compares only whether there is a text, not what it says; a few texts are checked at the
        // end.
        EXPECT_EQ(field.docs.empty(), infos[i].docs.empty()) << *field.name;
    }
    // The settings record has no rename rule, so its field names are already the keys in use.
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
    // Two line breaks mean three lines, so the line structure is checked without repeating the
    // text.
    EXPECT_EQ(std::ranges::count(settings_field("http_api_enabled")->docs, '\n'), 2);
    EXPECT_EQ(settings_field("http_api_port")->docs,
              " Port the loopback API binds to when `http_api_enabled` is true.");
}

}  // namespace
}  // namespace wim_dax::bindings
