/*
 * Tests the two ways of reading a settings record from parsed JSON. deserialize_app_settings is
 * strict and returns the first fault as its error, for objects and for arrays of values by
 * position. read_stored_settings_fields is lenient: a field it cannot read takes its default and
 * is listed in unread, while a fault of the record as a whole is still an error. Small helpers
 * build a minimal object, an array form and a user-shaped record, which the tests then alter in
 * one or two places.
 */
#include "settings/settings_reader.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "settings/field/app_theme.h"
#include "settings/field/audio_feedback.h"
#include "settings/field/bindings.h"
#include "settings/field/custom_filler_words.h"
#include "settings/field/external_script_path.h"
#include "settings/field/history_limit.h"
#include "settings/field/http_api_port.h"
#include "settings/field/keyboard_implementation.h"
#include "settings/field/max_rewrite_strength.h"
#include "settings/field/overlay_position.h"
#include "settings/field/paste_delay_ms.h"
#include "settings/field/paste_method.h"
#include "settings/field/personal_dictionary.h"
#include "settings/field/post_process_api_key_status.h"
#include "settings/field/post_process_api_keys.h"
#include "settings/field/post_process_providers.h"
#include "settings/field/post_process_selected_prompt_id.h"
#include "settings/field/push_to_talk.h"
#include "settings/field/screen_context_ocr_engine.h"
#include "settings/field/selected_microphone.h"
#include "settings/field/tone_definitions.h"
#include "settings/field/tts_rate.h"
#include "settings/record_fields.h"
#include "settings/settings_writer.h"

namespace wim_dax::settings {
namespace {

// Contains the three required fields and nothing else, so all other fields come from their
// defaults.
nlohmann::json minimal() {
    return nlohmann::json::parse(R"({"bindings":{},"push_to_talk":false,"audio_feedback":true})");
}

// The record read from `minimal()` with one member set from JSON text.
std::expected<AppSettings, std::string> read_with(const char* key, const char* json) {
    // Works on a fresh copy, and the assignment replaces a required field as readily as it adds an
    // optional one.
    auto value = minimal();
    value[key] = nlohmann::json::parse(json);
    return deserialize_app_settings(value);
}

// Absent fields are looked for after the present ones have been read. The row with audio_feedback
// set to 5 also lacks push_to_talk, yet the wrong type is what gets reported.
TEST(SettingsReader, RequiredFieldsAreCheckedInOrder) {
    const struct {
        const char* json;
        const char* error;
    } cases[] = {
        {R"({})", "missing field `bindings`"},
        {R"({"bindings":{}})", "missing field `push_to_talk`"},
        {R"({"bindings":{},"push_to_talk":true})", "missing field `audio_feedback`"},
        {R"({"audio_feedback":true,"push_to_talk":true})", "missing field `bindings`"},
        {R"({"bindings":{},"audio_feedback":5})", "invalid type: integer `5`, expected a boolean"},
        {R"("settings")", R"(invalid type: string "settings", expected struct AppSettings)"},
        {R"(null)", "invalid type: null, expected struct AppSettings"},
        {R"(12)", "invalid type: integer `12`, expected struct AppSettings"},
    };
    for (const auto& c : cases) {
        const auto read = deserialize_app_settings(nlohmann::json::parse(c.json));
        // Asking a successful result for its error is undefined, so the test has to stop here if a
        // row is accepted.
        ASSERT_FALSE(read) << c.json;
        EXPECT_EQ(read.error(), c.error) << c.json;
    }
}

TEST(SettingsReader, MinimalRecordTakesEveryPerFieldDefault) {
    const auto read = deserialize_app_settings(minimal());
    ASSERT_TRUE(read) << read.error();
    // A value-constructed record and default_settings() are not the same thing: the selected
    // prompt and the key status are filled in the latter but empty here.
    AppSettings expected;  // the per-field defaults
    settings::field::push_to_talk(expected) = false;
    settings::field::audio_feedback(expected) = true;
    EXPECT_EQ(*read, expected);
    EXPECT_TRUE(settings::field::bindings(*read).empty());
    EXPECT_FALSE(settings::field::external_script_path(*read));
    EXPECT_FALSE(settings::field::post_process_selected_prompt_id(*read))
        << "unlike the default record";
    EXPECT_TRUE(settings::field::post_process_api_key_status(*read).empty())
        << "unlike the default record";
    // Unlike the key status, this map is not empty by default: it has as many entries as there are
    // built-in providers.
    EXPECT_EQ(settings::field::post_process_api_keys(*read).size(),
              default_post_process_providers().size());
    EXPECT_EQ(settings::field::keyboard_implementation(*read), KeyboardImplementation::TolvaKeys);
    EXPECT_EQ(settings::field::overlay_position(*read), OverlayPosition::Bottom);
    EXPECT_EQ(settings::field::screen_context_ocr_engine(*read),
              ScreenContextOcrEngine::NativeThenBackup);
    EXPECT_EQ(settings::field::tone_definitions(*read).size(), 5u);
}

// A value of the wrong JSON kind gives "invalid type"; an integer outside the field's range gives
// "invalid value". The limits are tested at the edge: 65535 fits u16, 256 is one past u8, and
// 4294967296 is one past u32. An integer is accepted for a floating point field, but 5.0 and 1e3
// are refused for integer fields, the latter shown as 1000.0. Null is accepted by the optional
// fields alone.
TEST(SettingsReader, FieldValuesAndTheirErrors) {
    const struct {
        const char* key;
        const char* json;
        const char* error;  // empty: accepted
    } cases[] = {
        {"selected_microphone", "null", ""},
        {"selected_model", "null", "invalid type: null, expected a string"},
        {"http_api_token", "null", "invalid type: null, expected a string"},
        {"write_rules_enabled_override", "null", ""},
        {"write_rules_enabled_override", "true", ""},
        {"write_rules_enabled_override", "1", "invalid type: integer `1`, expected a boolean"},
        {"custom_filler_words", "null", ""},
        {"custom_filler_words", "[]", ""},
        {"custom_filler_words", R"(["um",3])", "invalid type: integer `3`, expected a string"},
        {"custom_words", "{}", "invalid type: map, expected a sequence"},
        {"tts_rate", "1", ""},
        {"tts_rate", R"("fast")", R"(invalid type: string "fast", expected f32)"},
        {"word_correction_threshold", "true", "invalid type: boolean `true`, expected f64"},
        {"history_limit", "5.0", "invalid type: floating point `5.0`, expected usize"},
        {"markdown_export_min_words", "-2", "invalid value: integer `-2`, expected usize"},
        {"http_api_port", "70000", "invalid value: integer `70000`, expected u16"},
        {"http_api_port", "65535", ""},
        {"max_rewrite_strength", "-1", "invalid value: integer `-1`, expected u8"},
        {"max_rewrite_strength", "256", "invalid value: integer `256`, expected u8"},
        {"paste_delay_ms", R"("60")", R"(invalid type: string "60", expected u64)"},
        {"screen_context_ocr_timeout_ms", "4294967296",
         "invalid value: integer `4294967296`, expected u32"},
        {"screen_context_ocr_timeout_ms", "1e3",
         "invalid type: floating point `1000.0`, expected u32"},
        {"sound_theme", "{}", "invalid value: map, expected map with a single key"},
        {"sound_theme", "3", "invalid type: integer `3`, expected string or map"},
        {"sound_theme", R"({"pop":null})", ""},
        {"post_process_models", R"({"openai":5})", "invalid type: integer `5`, expected a string"},
        {"post_process_api_key_status", "[]", "invalid type: sequence, expected a map"},
        {"post_process_api_key_status", R"({"openai":"yes"})",
         R"(invalid type: string "yes", expected a boolean)"},
        {"markdown_export_dir", "7", "invalid type: integer `7`, expected path string"},
        {"markdown_export_dir", R"("/home/me/notes")", ""},
        {"bindings", "[]", "invalid type: sequence, expected a map"},
        {"app_theme", R"("a\"b\\c\n\u0001")", ""},
        {"selected_language", R"("tab\there")", ""},
        {"selected_model", R"(["x"])", "invalid type: sequence, expected a string"},
        {"app_theme", R"(5)", "invalid type: integer `5`, expected a string"},
        {"app_theme", R"(-5)", "invalid type: integer `-5`, expected a string"},
        {"app_theme", R"(0.5)", "invalid type: floating point `0.5`, expected a string"},
        {"app_theme", R"(false)", "invalid type: boolean `false`, expected a string"},
    };
    for (const auto& c : cases) {
        const auto read = read_with(c.key, c.json);
        // Reduces the result to text, with an empty string for an accepted value.
        const std::string got = read ? "" : read.error();
        EXPECT_EQ(got, c.error) << c.key << " = " << c.json;
    }
}

// The arrow reads from the result without a check, so the JSON given here has to be text that is
// accepted, as the table above shows for most of it.
TEST(SettingsReader, AcceptedValuesLandInTheirFields) {
    EXPECT_EQ(read_with("tts_rate", "1")->tts_rate, 1.0f);
    // Null and an empty list are both accepted but differ: null means no value at all, while [] is
    // a value that holds no words.
    EXPECT_EQ(read_with("custom_filler_words", "null")->custom_filler_words, std::nullopt);
    EXPECT_EQ(read_with("custom_filler_words", "[]")->custom_filler_words,
              std::vector<std::string>{});
    EXPECT_EQ(read_with("write_rules_enabled_override", "true")->write_rules_enabled_override,
              true);
    EXPECT_EQ(read_with("sound_theme", R"({"pop":null})")->sound_theme, SoundTheme::Pop);
    EXPECT_EQ(read_with("markdown_export_dir", R"("/home/me/notes")")->markdown_export_dir,
              std::filesystem::path("/home/me/notes"));
    EXPECT_EQ(read_with("post_process_api_keys", R"({"openai":"sk-1"})")
                  ->post_process_api_keys.at("openai"),
              "sk-1");
}

// A capital letter or a trailing space makes a different key, which is skipped without an error;
// tts_rate therefore keeps its default 1.0 and takes neither 2.0 nor 3.0.
TEST(SettingsReader, KeysMatchExactlyAndUnknownOnesAreSkipped) {
    auto value = minimal();
    value["Tts_rate"] = 2.0;
    value["tts_rate "] = 3.0;
    value["future_setting"] = nlohmann::json::parse(R"([[[[{"a":[1,{"b":null}]}]]]])");
    const auto read = deserialize_app_settings(value);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(settings::field::tts_rate(*read), 1.0f);
}

// A nlohmann::json object keeps its keys sorted, so app_theme is read before tts_rate although it
// was added later. The text reader behind parse_settings_envelope goes by the order in the text
// instead.
TEST(SettingsReader, FirstFaultInKeyOrderIsReported) {
    auto value = minimal();
    value["tts_rate"] = "fast";
    value["app_theme"] = 5;
    EXPECT_EQ(deserialize_app_settings(value).error(),
              "invalid type: integer `5`, expected a string");

    // Two required fields are missing here, but the bad value is met first and hides that.
    auto faulty_and_missing = nlohmann::json::parse(R"({"bindings":{},"tts_rate":"x"})");
    EXPECT_EQ(deserialize_app_settings(faulty_and_missing).error(),
              R"(invalid type: string "x", expected f32)");
}

// An array of the default record's first `count` values by position (nulls past the end).
nlohmann::json array_form(std::size_t count) {
    // The writer produces an object, so the values are put into positions by following
    // field_infos, whose order is the order of the array form.
    const auto stored = settings_to_json_value(default_settings()).value();
    const auto& infos = field_infos<AppSettings>();
    nlohmann::json array = nlohmann::json::array();
    for (std::size_t i = 0; i < count; ++i) {
        if (i >= infos.size()) {
            array.push_back(nullptr);
        } else if (!infos[i].written) {
            // A field that is not written has no key in stored, and looking up a missing key in a
            // const JSON object is undefined. The empty object fills the place so that later
            // fields keep their positions.
            array.push_back(nlohmann::json::object());
        } else {
            array.push_back(stored[std::string(infos[i].key)]);
        }
    }
    return array;
}

// The first 107 fields are the stored form's oldest, which every array holds; fields added since
// may be left out, and one past the record's last is refused.
TEST(SettingsReader, ArrayFormLengths) {
    // Taken from the field table so that adding a field to the record does not alter the expected
    // messages.
    const std::size_t fields = field_infos<AppSettings>().size();
    // Takes the length the message should show, which is not always the length of the array passed
    // in.
    const auto too_short = [&](std::size_t length) {
        return "invalid length " + std::to_string(length) + ", expected struct AppSettings with " +
               std::to_string(fields) + " elements";
    };
    // The number reported is the index of the first missing element that cannot be left out. An
    // array of 3 has the required leading fields, and those at 3 to 105 may be absent, so it fails
    // at index 106 just like an array of 106.
    const struct {
        std::size_t length;
        std::string error;
    } cases[] = {
        {0, too_short(0)},
        {2, too_short(2)},
        {3, too_short(106)},
        {106, too_short(106)},
        {107, ""},
        {fields, ""},
        {fields + 1,
         "invalid length " + std::to_string(fields + 1) + ", expected fewer elements in array"},
    };
    for (const auto& c : cases) {
        const auto read = deserialize_app_settings(array_form(c.length));
        EXPECT_EQ(read ? "" : read.error(), c.error) << c.length;
    }
    const auto short_form = deserialize_app_settings(array_form(107));
    // The checks below dereference the result, so they may not run if the short array is refused.
    ASSERT_TRUE(short_form);
    EXPECT_EQ(settings::field::custom_filler_words(*short_form), std::nullopt);
    EXPECT_TRUE(settings::field::personal_dictionary(*short_form).empty());
    EXPECT_EQ(settings::field::max_rewrite_strength(*short_form), 1);
    EXPECT_EQ(settings::field::tone_definitions(*short_form).size(), 5u);
    EXPECT_EQ(settings::field::http_api_port(*short_form), 8978);
    // Bindings have no default in this reader, so the nine entries must have come from the array
    // itself.
    EXPECT_EQ(settings::field::bindings(*short_form).size(), 9u);
}

// The nulls add up: the array of the last check still has the first two. Those are accepted
// because their fields are optional, so the error must come from index 3.
TEST(SettingsReader, ArrayFormNullsFollowTheFieldType) {
    auto array = array_form(107);
    array[14] = nullptr;  // selected_microphone
    EXPECT_TRUE(deserialize_app_settings(array));
    // A null at this index is accepted, whereas an array that ends before it is refused as too
    // short.
    array[106] = nullptr;  // external_script_path
    EXPECT_TRUE(deserialize_app_settings(array));
    array[3] = nullptr;  // audio_feedback_volume
    EXPECT_EQ(deserialize_app_settings(array).error(), "invalid type: null, expected f32");
}

// A stored record the user shaped: a port, a binding and a theme of their own.
nlohmann::json shaped_record() {
    // Starts from a complete valid record and changes three unrelated fields. If a reader fell
    // back to defaults for the whole record, these would be lost, which the tests below look for.
    auto value = settings_to_json_value(default_settings()).value();
    value["http_api_port"] = 7777;
    value["bindings"]["transcribe"]["current_binding"] = "ctrl+shift+d";
    value["app_theme"] = "ocean";
    return value;
}

TEST(SettingsReader, AStoredFieldOfTheWrongKindTakesItsDefaultAndTheOthersKeepTheirValues) {
    // Lives outside the table because the lambdas in it capture this record by reference.
    const AppSettings defaults = default_settings();
    const struct {
        const char* key;
        const char* json;
        const char* error;  // the start of why
        // Compares one field with the default record. Each row needs its own function, since the
        // fields differ in type.
        std::function<bool(const AppSettings&)> is_default;
    } cases[] = {
        {"paste_delay_ms", "[1, 2]", "invalid type: sequence",
         [&](const AppSettings& s) {
             return settings::field::paste_delay_ms(s) == settings::field::paste_delay_ms(defaults);
         }},
        {"history_limit", "-1", "invalid value: integer `-1`",
         [&](const AppSettings& s) {
             return settings::field::history_limit(s) == settings::field::history_limit(defaults);
         }},
        {"paste_method", R"("telepathy")", "unknown variant `telepathy`",
         [&](const AppSettings& s) {
             return settings::field::paste_method(s) == settings::field::paste_method(defaults);
         }},
        {"selected_microphone", "3", "invalid type: integer `3`",
         [&](const AppSettings& s) { return !settings::field::selected_microphone(s); }},
        {"post_process_providers", R"([{"id": 1}])", "invalid type: integer `1`",
         [&](const AppSettings& s) {
             return settings::field::post_process_providers(s) ==
                    settings::field::post_process_providers(defaults);
         }},
        // A field that must be present takes the record's default too.
        {"push_to_talk", R"("yes")", "invalid type: string",
         [&](const AppSettings& s) {
             return settings::field::push_to_talk(s) == settings::field::push_to_talk(defaults);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        auto value = shaped_record();
        value[c.key] = nlohmann::json::parse(c.json);
        // Shows that the row holds a real fault; if the strict reader accepted it, the lenient
        // result below would prove nothing.
        ASSERT_FALSE(deserialize_app_settings(value)) << "the strict reader refuses the record";
        const auto read = read_stored_settings_fields(value);
        ASSERT_TRUE(read) << read.error();
        // Exactly one entry means that the fault did not spread to other fields, and it also makes
        // the access to index 0 valid.
        ASSERT_EQ(read->unread.size(), 1u);
        EXPECT_EQ(read->unread[0].key, c.key);
        // Compares just the beginning, because the table leaves out the part of the message that
        // says what was expected.
        EXPECT_TRUE(read->unread[0].error.starts_with(c.error)) << read->unread[0].error;
        EXPECT_TRUE(c.is_default(read->settings));
        // The default port is 8978, so 7777 can only be the stored value. This line and the next
        // two check that the user's other settings outlive the fault.
        EXPECT_EQ(settings::field::http_api_port(read->settings), 7777);
        EXPECT_EQ(settings::field::bindings(read->settings).at("transcribe").current_binding,
                  "ctrl+shift+d");
        EXPECT_EQ(settings::field::app_theme(read->settings), "ocean");
    }
}

// Reading goes on after a fault, so both bad fields are named, where the strict reader would stop
// at the first.
TEST(SettingsReader, FieldByFieldReadingNamesEveryFaultButKeepsTheWholeRecordsOwnFaults) {
    auto value = shaped_record();
    // A required field that is present but unreadable is not an error here; it takes the bindings
    // of the default record, not an empty map.
    value["bindings"] = "none";
    value["tts_rate"] = "fast";
    const auto both = read_stored_settings_fields(value);
    ASSERT_TRUE(both) << both.error();
    ASSERT_EQ(both->unread.size(), 2u);
    EXPECT_EQ(both->unread[0].key, "bindings");
    EXPECT_EQ(both->unread[1].key, "tts_rate");
    EXPECT_EQ(settings::field::bindings(both->settings),
              settings::field::bindings(default_settings()));
    EXPECT_EQ(settings::field::http_api_port(both->settings), 7777);

    // For a record without faults both readers must agree, so the lenient one may be used without
    // changing good data.
    const auto sound = read_stored_settings_fields(shaped_record());
    ASSERT_TRUE(sound);
    EXPECT_TRUE(sound->unread.empty());
    EXPECT_EQ(sound->settings, deserialize_app_settings(shaped_record()).value());

    // These faults concern the record as a whole, so there is no single field to replace by a
    // default: a required field is absent, the value is no record, or the array is too short.
    const struct {
        nlohmann::json value;
        const char* error;
    } refused[] = {
        {[] {
             auto v = shaped_record();
             v.erase("bindings");
             // The bad tts_rate does not hide the missing field here. The strict reader ranks them
             // the other way round and reports an unreadable value before an absent one.
             v["tts_rate"] = "fast";
             return v;
         }(),
         "missing field `bindings`"},
        {"settings", R"(invalid type: string "settings", expected struct AppSettings)"},
        {nlohmann::json::array({nlohmann::json::object()}),
         "invalid length 1, expected struct AppSettings"},
    };
    for (const auto& c : refused) {
        const auto read = read_stored_settings_fields(c.value);
        // The dump is cut to 80 characters because a whole record would flood the failure output.
        ASSERT_FALSE(read) << c.value.dump().substr(0, 80);
        EXPECT_TRUE(read.error().starts_with(c.error)) << read.error();
    }
}

}  // namespace
}  // namespace wim_dax::settings
