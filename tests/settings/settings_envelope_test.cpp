/*
 * Exercises parse_settings_envelope, which reads text whose settings record sits under a settings
 * key or is the one element of an array. Most checks compare whole error messages with line and
 * column, so the expected numbers depend on the exact length of the text that the helpers and
 * constants put around a fault. Other tests cover decoded escapes and unknown values nested very
 * deeply.
 */
#include <string>

#include <gtest/gtest.h>

#include "settings/field/app_theme.h"
#include "settings/field/push_to_talk.h"
#include "settings/field/tts_rate.h"
#include "settings/record_fields.h"
#include "settings/settings_reader.h"
#include "settings/settings_writer.h"

namespace wim_dax::settings {
namespace {

// The text is 58 characters long and expected columns below build on that, so changing it shifts
// them. Inside the envelope it fills columns 13 to 70, the closing brace is 71, and trailing text
// starts at 72.
constexpr const char* kMinimal = R"({"bindings":{},"push_to_talk":true,"audio_feedback":false})";

// An accepted text gives an empty string, so an expected "" means success.
std::string envelope_error(const std::string& text) {
    const auto read = parse_settings_envelope(text);
    return read ? "" : read.error();
}

// Puts 12 characters before the record, so position n of the record is column n + 12: the record
// {} ends at 2, and its missing field is reported at column 14.
std::string with_settings(const std::string& record) {
    return "{\"settings\":" + record + "}";
}

TEST(SettingsEnvelope, StoreFileAndArrayEnvelopeAreAccepted) {
    const auto stored = settings_to_json_value(default_settings()).value();
    const nlohmann::json store = {{"settings", stored}, {"other", {{"deep", {1, 2, {3}}}}}};
    // The indented dump spreads the text over several lines, and the other key beside the record
    // has to be skipped whole.
    const auto read = parse_settings_envelope(store.dump(2));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, default_settings());

    const auto array = parse_settings_envelope(std::string("[") + kMinimal + "]");
    ASSERT_TRUE(array) << array.error();
    EXPECT_TRUE(settings::field::push_to_talk(*array));
}

// Columns count the characters read on the current line, so empty text gives column 0 and a
// newline restarts the count. A repeated key is reported where it ends: 70 up to the first
// record's end, 1 for the comma and 10 for the quoted key make 81.
TEST(SettingsEnvelope, EnvelopeErrorsCarryTheirPlace) {
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   \n  ", "EOF while parsing a value at line 2 column 2"},
        {"{}", "missing field `settings` at line 1 column 2"},
        {"[]",
         "invalid length 0, expected struct SettingsEnvelope with 1 element at line 1 column 2"},
        {"\"x\"",
         "invalid type: string \"x\", expected struct SettingsEnvelope at line 1 column 3"},
        {"{\"settings\":null}",
         "invalid type: null, expected struct AppSettings at line 1 column 16"},
        {with_settings(kMinimal) + " x", "trailing characters at line 1 column 73"},
        {with_settings(kMinimal) + "{}", "trailing characters at line 1 column 72"},
        {"{\"settings\":" + std::string(kMinimal) + ",\"settings\":" + kMinimal + "}",
         "duplicate field `settings` at line 1 column 81"},
        {std::string("[") + kMinimal + ",]", "trailing comma at line 1 column 61"},
        {std::string("[") + kMinimal + "," + kMinimal + "]",
         "trailing characters at line 1 column 61"},
        {std::string("[") + kMinimal, "EOF while parsing a list at line 1 column 59"},
        {"{\"settings\" " + std::string(kMinimal) + "}", "expected `:` at line 1 column 13"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"{a:1}", "key must be a string at line 1 column 2"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nulx", "expected ident at line 1 column 4"},
        {"@", "expected value at line 1 column 1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(envelope_error(c.text), c.error) << c.text;
    }
}

// Fields are taken in the order written, so of two bad fields the first in the text is reported. A
// number given for sound_theme yields "expected value" here, where the reader of parsed JSON names
// the wrong type.
TEST(SettingsEnvelope, RecordErrorsOfTheTextReader) {
    // These 56 characters, the envelope's 12 and the opening brace make 69, so what a row appends
    // starts at column 70. For the repeated tts_rate, 69 + 13 for the first pair + 11 for comma
    // and key give 93.
    const std::string base = R"("bindings":{},"push_to_talk":true,"audio_feedback":false)";
    const struct {
        std::string record;
        // The unterminated abc ends at column 86, yet its error says 87, because the envelope's
        // closing brace is read as part of the string.
        std::string error;
    } cases[] = {
        {"{}", "missing field `bindings` at line 1 column 14"},
        {R"({"bindings":{}})", "missing field `push_to_talk` at line 1 column 27"},
        {"{" + base + R"(,"tts_rate":1,"tts_rate":1})",
         "duplicate field `tts_rate` at line 1 column 93"},
        {"{" + base + R"(,"tts_rate":"x","app_theme":5})",
         "invalid type: string \"x\", expected f32 at line 1 column 84"},
        {"{" + base + R"(,"app_theme":5,"tts_rate":"x"})",
         "invalid type: integer `5`, expected a string at line 1 column 83"},
        {"{" + base + R"(,"sound_theme":1})", "expected value at line 1 column 85"},
        {"{" + base + R"(,"sound_theme":null})", "expected value at line 1 column 85"},
        {"{" + base + R"(,"sound_theme":{}})", "expected value at line 1 column 86"},
        {"{" + base + R"(,"sound_theme":{"pop":null,"x":1}})",
         "expected value at line 1 column 95"},
        {"{" + base + R"(,"sound_theme":"jazz"})",
         "unknown variant `jazz`, expected one of `marimba`, `pop`, `custom` at line 1 column 90"},
        {"{" + base + R"(,"watch_folders":[{"id":"w","path":"p","output_format":null}]})",
         "expected value at line 1 column 125"},
        {"{" + base + R"(,"snippets":[{"id":"s","trigger":"t","expansion":"e","id":"s"}]})",
         "duplicate field `id` at line 1 column 126"},
        {"{" + base + R"(,"t\u0074s_rate":"x"})",
         "invalid type: string \"x\", expected f32 at line 1 column 89"},
        {"{" + base + R"(,"tts_rate":1e400})", "number out of range at line 1 column 86"},
        {"{" + base + R"(,"tts_rate":01})", "invalid number at line 1 column 83"},
        {"{" + base + R"(,"app_theme":"a\qb"})", "invalid escape at line 1 column 86"},
        {"{" + base + R"(,"app_theme":"\ud800"})",
         "unexpected end of hex escape at line 1 column 89"},
        {"{" + base + R"(,"app_theme":"\udc00"})",
         "lone leading surrogate in hex escape at line 1 column 89"},
        {"{" + base + ",\"app_theme\":\"a\x01\"}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 85"},
        {"{" + base + R"(,"app_theme":"abc)", "EOF while parsing a string at line 1 column 87"},
        {"[{},true]", "invalid length 2, expected struct AppSettings with " +
                          std::to_string(field_infos<AppSettings>().size()) +
                          " elements at line 1 column 21"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(envelope_error(with_settings(c.record)), c.error) << c.record;
    }
}

TEST(SettingsEnvelope, EscapedKeysAndValuesAreDecoded) {
    const auto read = parse_settings_envelope(
        with_settings(R"({"bindings":{},"push_to_talk":true,"audio_feedback":false,)"
                      R"("\u0061pp_theme":"\ud83d\ude00 \u00e9\n","tts_rate":-0.5e1})"));
    ASSERT_TRUE(read) << read.error();
    // The pair d83d de00 joins into one character of four UTF-8 bytes, and 00e9 becomes two bytes.
    // The key is found because its escape 0061 is decoded to the letter a before the lookup.
    EXPECT_EQ(settings::field::app_theme(*read), "\xF0\x9F\x98\x80 \xC3\xA9\n");
    EXPECT_EQ(settings::field::tts_rate(*read), -5.0f);
}

std::string nested_arrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// A reader that called itself for each of 100000 levels could exhaust the stack. The required
// fields that follow the unknown one show that reading resumes in the right place.
TEST(SettingsEnvelope, DeepUnknownValuesAreSkippedWithoutRecursion) {
    for (const std::size_t depth : {200u, 100000u}) {
        const std::string record = R"({"bindings":{},"unknown":)" + nested_arrays(depth) +
                                   R"(,"push_to_talk":true,"audio_feedback":false})";
        EXPECT_EQ(envelope_error(with_settings(record)), "") << depth;
    }
    // Everything but the closing brace of the envelope is consumed before the fault.
    const std::string unbalanced = R"({"bindings":{},"unknown":)" + std::string(100000, '[');
    // The envelope's 12, 25 up to the unknown value and 100000 brackets make 100037, so the
    // closing brace at 100038 is the fault. Without the envelope the text simply ends, at 25 +
    // 100000.
    EXPECT_EQ(envelope_error(with_settings(unbalanced)), "expected value at line 1 column 100038");
    EXPECT_EQ(envelope_error(unbalanced), "EOF while parsing a value at line 1 column 100025");
}

TEST(SettingsEnvelope, ValuesOfTheWrongShapeFailWhereTheyStart) {
    const std::string record = R"({"bindings":{},"push_to_talk":true,"audio_feedback":false,)"
                               R"("custom_words":[[]]})";
    // Column 86 is the outer bracket; the inner one at 87 is recognised as a sequence but not yet
    // consumed.
    EXPECT_EQ(envelope_error(with_settings(record)),
              "invalid type: sequence, expected a string at line 1 column 86");
}

}  // namespace
}  // namespace wim_dax::settings
