/*
 * Passes settings and text-rule records through the JSON reader and writer and pins the exact
 * texts, defaults and error messages. Reads go through read_both, which runs the same reader over
 * raw text and over a parsed value and holds the two results against each other; error_of reduces
 * that to a message. Writes are compared as raw text where spelling matters, or parsed again by
 * written when only keys and values do. The tests share no state, so each stands alone and their
 * order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bindings/json/json_reader.h"
#include "bindings/json/json_writer.h"
#include "platform/json/json_text_source.h"
#include "platform/json/json_value_source.h"
#include "settings/app_settings.h"
#include "settings/record_fields.h"
#include "text_rules/text_rules_record_fields.h"

namespace wim_dax::bindings {
namespace {

using settings::AppSettings;

// Reads `text` as a T twice: from the text itself and from its parsed value. Both must agree;
// the text's messages carry the place, the value's do not.
template <typename T>
std::expected<T, std::string> read_both(const std::string& text) {
    json::JsonTextSource text_source(text);
    auto from_text = read_json<T>(text_source);
    const auto parsed = nlohmann::json::parse(text);
    json::JsonValueSource value_source(parsed);
    auto from_value = read_json<T>(value_source);
    EXPECT_EQ(from_text.has_value(), from_value.has_value()) << text;
    // The value's message must be the start of the text's message, followed by the place.
    // Returning the value's result lets callers compare whole messages without line numbers.
    if (!from_value) {
        EXPECT_TRUE(!from_text && from_text.error().starts_with(from_value.error() + " at line"))
            << text << ": " << (from_text ? "read" : from_text.error());
        return from_value;
    }
    // The test for a value comes first, so a failed text read is reported here and never
    // dereferenced.
    EXPECT_TRUE(from_text && *from_text == *from_value) << text;
    return from_value;
}

// An empty string means the read succeeded, which is why the case tables below use "" for texts
// that must be accepted.
template <typename T>
std::string error_of(const std::string& text) {
    const auto read = read_both<T>(text);
    return read ? "" : read.error();
}

// The ordered type keeps keys as they were written, where plain nlohmann::json would sort them and
// hide a wrong order. The result is dereferenced unchecked, so pass only values that can be
// written; a refused value is tested on write_json_text directly.
nlohmann::ordered_json written(const auto& value) {
    return nlohmann::ordered_json::parse(*write_json_text(value));
}

std::vector<std::string> keys_of(const nlohmann::ordered_json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

TEST(BoundaryJson, DefaultSettingsWriteEveryKeyInOrderButTheSkippedOne) {
    auto settings = settings::default_settings();
    // The skipped field is given content, so its absence below cannot be put down to an empty map
    // being left out.
    settings.post_process_api_keys["openai"] = "sk-secret";
    const auto json = written(settings);
    const auto keys = keys_of(json);
    // Guards the front() and keys[1] accesses that follow.
    ASSERT_GE(keys.size(), 2u);
    EXPECT_EQ(keys.front(), "bindings");
    EXPECT_EQ(keys[1], "push_to_talk");
    EXPECT_EQ(std::ranges::count(keys, "post_process_api_keys"), 0);
    // The expected list comes from the field table itself, less the entries marked as not written.
    // A new setting therefore needs no change here, and a key that is lost, added or moved still
    // fails.
    std::vector<std::string> declared;
    for (const auto& info : field_infos<AppSettings>()) {
        if (info.written) {
            declared.emplace_back(info.key);
        }
    }
    EXPECT_EQ(keys, declared);
    for (const char* nullable : {"selected_microphone", "external_script_path",
                                 "write_rules_enabled_override", "markdown_export_dir"}) {
        // Has to stop the test when the key is absent, because indexing a const JSON object by a
        // missing key is undefined.
        ASSERT_TRUE(json.contains(nullable)) << nullable;
        EXPECT_TRUE(json[nullable].is_null()) << nullable;
    }
}

TEST(BoundaryJson, NumbersAreExactShortestAndNeverNonFinite) {
    AppSettings settings;
    // The nearest 32-bit float to 0.85 is about 0.8500000238. The shortest text that reads back as
    // that same float is 0.85, and this is what the page should see.
    settings.tts_volume = 0.85f;
    // JSON has no spelling for NaN or infinity, so both must come out as null, for float and
    // double alike.
    settings.app_font_scale = std::numeric_limits<float>::quiet_NaN();
    settings.word_correction_threshold = std::numeric_limits<double>::infinity();
    // The largest 64-bit value lies far above 2^53, so a detour through a double would change its
    // digits.
    settings.paste_delay_ms = std::numeric_limits<std::uint64_t>::max();
    const std::string declared = *write_json_text(settings);
    EXPECT_NE(declared.find(R"("tts_volume":0.85,)"), std::string::npos);
    EXPECT_NE(declared.find(R"("app_font_scale":null,)"), std::string::npos);
    EXPECT_NE(declared.find(R"("word_correction_threshold":null,)"), std::string::npos);
    EXPECT_NE(declared.find(R"("paste_delay_ms":18446744073709551615,)"), std::string::npos);
    // The value form must agree with the text: widening the float directly would dump as
    // 0.8500000238418579.
    EXPECT_EQ((*write_json_value(settings))["tts_volume"].dump(), "0.85");

    // The stored form sorts the keys by bytes and widens 32-bit floats.
    const std::string stored = *write_json_text(settings, JsonForm::Stored);
    // Here the float is turned into a double first, and these are the shortest digits for that
    // double. Text in this form therefore differs from the declared form even where the settings
    // are equal.
    EXPECT_NE(stored.find(R"("tts_volume":0.8500000238418579,)"), std::string::npos);
    const auto sorted = keys_of(nlohmann::ordered_json::parse(stored));
    EXPECT_TRUE(std::ranges::is_sorted(sorted));
    // Text and value of the stored form are produced by separate calls, so they are checked
    // against each other as well.
    EXPECT_EQ(nlohmann::json::parse(stored), *write_stored_value(settings));
}

TEST(BoundaryJson, TextIsEscapedAsJsonItselfEscapesIt) {
    std::string every_control;
    // Starts at 1 and runs to 0x1f. NUL has its own entry below, built with a length, since a
    // string made from a bare "\0" literal would be empty.
    for (char c = 1; c < 0x20; ++c) {
        every_control += c;
    }
    const std::vector<std::string> texts{"",
                                         "plain",
                                         "\"",
                                         "\\",
                                         "a\"b\\c",
                                         "\"edges\"",
                                         "\n",
                                         "x\ty\n",
                                         std::string(1, '\0'),
                                         every_control,
                                         "\x7f \u00e9 \u65e5\u672c",
                                         "end\x1f"};
    for (const auto& text : texts) {
        // The library's own dump is the reference. By default it leaves 0x7f and non-ASCII text as
        // they are and escapes control characters, quotes and backslashes.
        EXPECT_EQ(*write_json_text(text), nlohmann::json(text).dump()) << text;
    }
    // Spelt out by hand to pin both kinds of escape: backspace has the short form, while 0x01 and
    // 0x1f need four lowercase hex digits.
    EXPECT_EQ(*write_json_text(std::string("q\"\\\x01\x1f\b")), R"("q\"\\\u0001\u001f\b")");
}

TEST(BoundaryJson, SettingsReadWithTheirDefaults) {
    const auto read =
        read_both<AppSettings>(R"({"bindings":{},"push_to_talk":false,"audio_feedback":true})");
    ASSERT_TRUE(read) << read.error();
    // Fields absent from the text must equal those of a freshly made AppSettings, so only the two
    // values that were sent are changed here.
    AppSettings expected;
    expected.push_to_talk = false;
    expected.audio_feedback = true;
    EXPECT_EQ(*read, expected);
    EXPECT_EQ(read->external_script_path, std::nullopt);

    // A missing push_to_talk is an error, not a default, although most of the other settings may
    // be left out.
    EXPECT_EQ(error_of<AppSettings>(R"({"bindings":{},"audio_feedback":true})"),
              "missing field `push_to_talk`");
    // A written record reads back as it was.
    AppSettings changed;
    changed.external_script_path = "/usr/local/bin/paste";
    changed.log_level = settings::LogLevel::Trace;
    // The comparison holds only if the read succeeded and the record is equal. A key in
    // post_process_api_keys would break it, because that field is not written and could not come
    // back.
    EXPECT_EQ(read_both<AppSettings>(*write_json_text(changed)), changed);
}

TEST(BoundaryJson, NestedRecordsTakeTheirOwnersDefaults) {
    const auto entry = read_both<settings::DictionaryEntry>(R"({"spoken":"gee","written":"G"})");
    ASSERT_TRUE(entry) << entry.error();
    // Only the two texts were sent; the number and both flags fall back to 0 and false.
    EXPECT_EQ(*entry, (settings::DictionaryEntry{"gee", "G", 0, false, false}));

    const auto snippet =
        read_both<settings::Snippet>(R"({"id":"s","trigger":"sig","expansion":"Kind regards"})");
    ASSERT_TRUE(snippet) << snippet.error();
    EXPECT_TRUE(snippet->enabled);

    const auto folder = read_both<settings::WatchFolderConfig>(R"({"id":"w","path":"/in"})");
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(folder->output_format, settings::WatchFolderOutputFormat::Text);
    EXPECT_FALSE(folder->missing);
    EXPECT_FALSE(folder->delete_after);
    EXPECT_TRUE(folder->enabled);
    // These names are matched by exact case, unlike the log levels below, where "TRACE" is
    // accepted.
    EXPECT_EQ(
        error_of<settings::WatchFolderConfig>(R"({"id":"w","path":"/in","output_format":"SRT"})"),
        "unknown variant `SRT`, expected one of `text`, `srt`, `vtt`");
}

TEST(BoundaryJson, WriteRulesWriteEveryOverrideAndNeedTheirPriority) {
    const auto overrides = written(settings::WriteRuleOverrides{});
    // An unset override is written as null and not left out, so the object has as many keys as the
    // table has fields.
    EXPECT_EQ(overrides.size(), field_infos<settings::WriteRuleOverrides>().size());
    for (const auto& [key, value] : overrides.items()) {
        EXPECT_TRUE(value.is_null()) << key;
    }
    EXPECT_EQ(written(settings::WriteRuleMatchers{}).dump(),
              R"({"bundle_ids":[],"url_patterns":[]})");

    // Empty matchers and overrides are acceptable, which leaves priority as the one thing wrong.
    // The next text differs only by adding it, with a negative number to show that the sign
    // survives.
    const std::string rule = R"({"id":"r","name":"Mail","enabled":true,"matchers":{},)"
                             R"("overrides":{}})";
    EXPECT_EQ(error_of<settings::WriteRule>(rule), "missing field `priority`");
    const auto negative = read_both<settings::WriteRule>(
        R"({"id":"r","name":"Mail","enabled":true,"priority":-5,"matchers":{},"overrides":{}})");
    ASSERT_TRUE(negative) << negative.error();
    EXPECT_EQ(negative->priority, -5);
    EXPECT_EQ(written(*negative)["priority"], -5);
}

TEST(BoundaryJson, PresetTuningIsReadUnderEitherKeyOnce) {
    // Left open on purpose: each case adds its last members and the closing brace.
    const std::string head = R"({"id":"p","label":"Calm","provider_id":"sys","model_id":"m",)";
    const auto preset = read_both<settings::TtsVoicePreset>(head + R"("style":{"rate":1.5}})");
    ASSERT_TRUE(preset) << preset.error();
    EXPECT_EQ(preset->tuning.tempo_rate, 1.5f);
    const auto json = written(*preset);
    EXPECT_TRUE(json.contains("tuning"));
    EXPECT_FALSE(json.contains("style"));
    // Both keys fill the same field, so the second counts as a duplicate even though it is spelt
    // differently. The message uses the name under which the field is written.
    EXPECT_EQ(error_of<settings::TtsVoicePreset>(head + R"("style":{},"tuning":{}})"),
              "duplicate field `tuning`");
}

TEST(BoundaryJson, TaggedAndWiderValues) {
    struct Case {
        const char* json;
        const char* error;  // "" when it reads
    };
    const Case style_cases[] = {
        {R"({"kind":"number","value":0.5})", ""},
        {R"({"value":true,"kind":"boolean"})", ""},
        {"0.5",
         "invalid type: floating point `0.5`, expected adjacently tagged enum "
         "TtsStyleControlValue"},
        {R"({"kind":"number"})", "missing field `value`"},
    };
    for (const auto& c : style_cases) {
        EXPECT_EQ(error_of<settings::TtsStyleControlValue>(c.json), c.error) << c.json;
    }
    const auto number =
        read_both<settings::TtsStyleControlValue>(R"({"kind":"number","value":0.5})");
    EXPECT_EQ(written(*number).dump(), R"({"kind":"number","value":0.5})");

    // A level may come as a name in another case or as a number from 1 to 5; 3 is Info. Writing
    // gives the lowercase name, so a number does not come back as a number.
    const Case level_cases[] = {
        {R"("TRACE")", ""},
        {"3", ""},
        {"6", "invalid value: integer `6`, expected 1-5"},
        {R"("verbose")",
         "unknown variant `verbose`, expected one of `trace`, `debug`, `info`, `warn`, `error`"},
    };
    for (const auto& c : level_cases) {
        EXPECT_EQ(error_of<settings::LogLevel>(c.json), c.error) << c.json;
    }
    EXPECT_EQ(read_both<settings::LogLevel>(R"("TRACE")"), settings::LogLevel::Trace);
    EXPECT_EQ(read_both<settings::LogLevel>("3"), settings::LogLevel::Info);
    EXPECT_EQ(*write_json_text(settings::LogLevel::Info), R"("info")");
}

TEST(BoundaryJson, MissingNullableKeysReadAsNull) {
    const std::string result =
        R"({"raw_text":"um hi","normalized_text":"hi","final_text":"Hi.","dictionary_hits":[],)"
        R"("edits":{"removed_false_starts":false,"removed_fillers":true,"added_bullets":false,)"
        R"("added_paragraphs":false},"mode":"literal","cleanup_level":"light"})";
    const auto read = read_both<text_rules::PostProcessResult>(result);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->context_impact, std::nullopt);
    EXPECT_EQ(read->active_app_context, std::nullopt);
    EXPECT_EQ(read->applied_tone_id, std::nullopt);
    const auto json = written(*read);
    // Keys that were absent on reading are present on writing, as null.
    EXPECT_EQ(keys_of(json).size(), field_infos<text_rules::PostProcessResult>().size());
    EXPECT_TRUE(json["context_impact"].is_null());
    // Several required keys are missing, but only raw_text is reported.
    EXPECT_EQ(error_of<text_rules::PostProcessResult>(R"({"normalized_text":"hi"})"),
              "missing field `raw_text`");
}

TEST(BoundaryJson, PathsThatAreNotTextOrHoldANulAreRefused) {
    AppSettings settings;
    // The byte 0xff cannot occur in UTF-8, so the writer must return an error instead of altering
    // the path.
    settings.markdown_export_dir = std::filesystem::path("/notes/\xff");
    EXPECT_EQ(write_json_text(settings).error(), "path contains invalid UTF-8 characters");
    // A path is opened by the text before a NUL: no path a page sends may hold one.
    EXPECT_EQ(error_of<std::filesystem::path>(R"("/notes/\u0000.txt")"),
              "The path contains a NUL character, which no file name can hold.");
    EXPECT_EQ(read_both<std::filesystem::path>(R"("/notes/a.txt")"),
              std::filesystem::path("/notes/a.txt"));
}

}  // namespace
}  // namespace wim_dax::bindings
