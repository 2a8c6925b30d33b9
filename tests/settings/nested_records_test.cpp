/*
 * Reads the records nested inside the settings from small JSON samples and checks either the exact
 * error text or the values that come out. expect_errors() takes pairs of JSON and error, where an
 * empty error means that the sample reads; read_ok() returns the record so that defaults and
 * conversions can be checked. Records can be given as an object with named members or as an array
 * in member order, and many samples exist in both forms. Two tests go through
 * deserialize_app_settings() instead, to see the records as part of a whole settings record.
 */
#include <gtest/gtest.h>

#include "read_helpers.h"
#include "settings/app_settings.h"
#include "settings/settings_reader.h"
#include "settings/settings_writer.h"

namespace wim_dax::settings {
namespace {

using test::expect_errors;
using test::read_ok;

TEST(NestedRecords, ShortcutBindingForms) {
    // A wrong type is reported as soon as it is met, before the check for missing members:
    // {"id":"a","name":null} complains about the null and not about the absent `description`. If
    // several members are missing, one is named, here `id` ahead of `current_binding`. Names are
    // case-sensitive, so "ID" does not count as `id`. An array must have all five elements and no
    // more.
    expect_errors<ShortcutBinding>({
        {R"({"id":"","name":"","description":"","default_binding":"","current_binding":"x"})", ""},
        {R"({"id":"a","name":"b","default_binding":"c","current_binding":"d"})",
         "missing field `description`"},
        {R"({"name":"b","description":"c","default_binding":"d"})", "missing field `id`"},
        {R"({"ID":"a","name":"b","description":"c","default_binding":"d","current_binding":"e"})",
         "missing field `id`"},
        {R"({"id":"a","name":null})", "invalid type: null, expected a string"},
        {R"(["a","b","c","d","e"])", ""},
        {R"([])", "invalid length 0, expected struct ShortcutBinding with 5 elements"},
        {R"(["a","b"])", "invalid length 2, expected struct ShortcutBinding with 5 elements"},
        {R"(["a","b","c","d","e","f"])", "invalid length 6, expected fewer elements in array"},
        {R"("option+space")",
         R"(invalid type: string "option+space", expected struct ShortcutBinding)"},
    });
}

TEST(NestedRecords, BindingsMapKeepsItsMemberNames) {
    // The map key and the `id` inside the entry differ on purpose: the reader must keep both as
    // stored, without filing the entry under its own id or correcting the id.
    auto value = nlohmann::json::parse(
        R"({"push_to_talk":true,"audio_feedback":false,"bindings":{"transcribe":)"
        R"({"id":"rewrite_selection","name":"n","description":"d","default_binding":"",)"
        R"("current_binding":"ctrl+space"}}})");
    const auto read = deserialize_app_settings(value);
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->bindings.count("transcribe"), 1u);
    EXPECT_EQ(read->bindings.at("transcribe").id, "rewrite_selection");
}

TEST(NestedRecords, VoicePresetForms) {
    // `style` is accepted as another name for `tuning`. It satisfies the required member on its
    // own, and giving both counts as a duplicate. The length in an array error is the position
    // where a required element was missing, not the size of the array: ["p","L","sys","m",null]
    // has five elements, positions 5 to 7 are optional and are skipped, and the missing `tuning`
    // at position 8 gives "invalid length 8".
    expect_errors<TtsVoicePreset>({
        {R"({"id":"p","label":"L","provider_id":"sys","model_id":"m","tuning":{}})", ""},
        {R"({"id":"p","label":"L","provider_id":"sys","model_id":"m","voice_id":null,)"
         R"("voice_profile_id":null,"voice_label_snapshot":null,"locale_snapshot":null,)"
         R"("tuning":{}})",
         ""},
        {R"({"id":"p","label":"L","provider_id":"sys","model_id":"m","voice_id":5,"tuning":{}})",
         "invalid type: integer `5`, expected a string"},
        {R"({"id":"p","provider_id":"sys","model_id":"m","tuning":{}})", "missing field `label`"},
        {R"({"id":"p","label":"L","provider_id":"sys","model_id":"m"})", "missing field `tuning`"},
        {R"({"id":"p","label":"L","provider_id":"sys","model_id":"m","style":{}})", ""},
        {R"({"id":"p","label":"L","provider_id":"sys","model_id":"m","style":{},"tuning":{}})",
         "duplicate field `tuning`"},
        {R"({"id":"p","label":"L","provider_id":"sys","model_id":"m","tuning":null})",
         "invalid type: null, expected struct TtsVoiceTuningSettingsCompat"},
        {R"(["p","L","sys","m",null,null,null,null,{}])", ""},
        {R"(["p","L","sys","m",null])",
         "invalid length 8, expected struct TtsVoicePreset with 9 elements"},
        {R"(["p","L"])", "invalid length 2, expected struct TtsVoicePreset with 9 elements"},
        {R"(null)", "invalid type: null, expected struct TtsVoicePreset"},
    });
    const auto styled = read_ok<TtsVoicePreset>(
        R"({"id":"p","label":"L","provider_id":"sys","model_id":"m","style":{"rate":1.4}})");
    // `rate` inside `style` arrives as `tempo_rate`. The literal needs its f suffix, since the
    // number is held as a float and the double 1.4 would not compare equal.
    EXPECT_EQ(styled.tuning.tempo_rate, 1.4f);
    EXPECT_FALSE(styled.voice_id);
}

TEST(NestedRecords, VoicePresetInputNeedsProviderButNotLabel) {
    // The first sample has no label and still reads, whereas TtsVoicePreset rejects the same
    // omission.
    expect_errors<TtsVoicePresetInput>({
        {R"({"provider_id":"sys","model_id":"m","tuning":{}})", ""},
        {R"({"label":"x","model_id":"m","tuning":{}})", "missing field `provider_id`"},
    });
}

TEST(NestedRecords, ProviderForms) {
    // The last three members may be left out, so an array needs at least three elements. Leaving a
    // boolean out is not the same as null: the first gives the default and the second is an error.
    // `models_endpoint` does accept null.
    expect_errors<PostProcessProvider>({
        {R"({"id":"p","label":"P","base_url":"http://x"})", ""},
        {R"({"id":"p","label":"P","base_url":"u","allow_base_url_edit":null})",
         "invalid type: null, expected a boolean"},
        {R"({"id":"p","label":"P","base_url":"u","supports_structured_output":1})",
         "invalid type: integer `1`, expected a boolean"},
        {R"(["p","P","u"])", ""},
        {R"(["p","P"])", "invalid length 2, expected struct PostProcessProvider with 6 elements"},
        {R"(["p","P","u",true,null,true])", ""},
    });
    const auto plain = read_ok<PostProcessProvider>(R"({"id":"p","label":"P","base_url":"u"})");
    EXPECT_FALSE(plain.allow_base_url_edit);
    EXPECT_FALSE(plain.models_endpoint);
    EXPECT_FALSE(plain.supports_structured_output);
    // An empty endpoint is a value of its own and must not be turned into "no endpoint".
    EXPECT_EQ(read_ok<PostProcessProvider>(
                  R"({"id":"p","label":"P","base_url":"u","models_endpoint":""})")
                  .models_endpoint,
              "");
    // In the array form null holds the place of the endpoint, so that the element after it keeps
    // its position.
    EXPECT_EQ(read_ok<PostProcessProvider>(R"(["p","P","u",true,null,true])").models_endpoint,
              std::nullopt);
}

TEST(NestedRecords, PromptDictionaryAndToneForms) {
    // Unknown members are skipped whatever they contain, as `extra` shows with its nested list. An
    // array gets no such leniency: a fourth element is an error.
    expect_errors<LLMPrompt>({
        {R"({"id":"i","name":"n"})", "missing field `prompt`"},
        {R"({"prompt":"p"})", "missing field `id`"},
        {R"({"id":"i","name":"n","prompt":"p","extra":{"deep":[1,2]}})", ""},
        {R"(["i","n","p","q"])", "invalid length 4, expected fewer elements in array"},
    });
    // The priority is an unsigned 8-bit number. 256 and -1 are integers outside 0 to 255 and give
    // "invalid value", while 5.0 gives "invalid type", because a floating point number is refused
    // even when it is whole.
    expect_errors<DictionaryEntry>({
        {R"({"spoken":"s","written":"w","priority":255})", ""},
        {R"({"spoken":"s","written":"w","priority":256})",
         "invalid value: integer `256`, expected u8"},
        {R"({"spoken":"s","written":"w","priority":-1})",
         "invalid value: integer `-1`, expected u8"},
        {R"({"spoken":"s","written":"w","priority":5.0})",
         "invalid type: floating point `5.0`, expected u8"},
        {R"(["s","w"])", ""},
        {R"(["s"])", "invalid length 1, expected struct DictionaryEntry with 5 elements"},
        {R"({"Spoken":"s","written":"w"})", "missing field `spoken`"},
    });
    const auto entry = read_ok<DictionaryEntry>(R"({"spoken":"s","written":"w"})");
    EXPECT_EQ(entry.priority, 0);
    EXPECT_FALSE(entry.case_sensitive);
    EXPECT_FALSE(entry.exact_only);
    // The third array element is the priority, and the fifth may be missing because it has a
    // default.
    EXPECT_EQ(read_ok<DictionaryEntry>(R"(["s","w",7,true])").priority, 7);
    expect_errors<ToneDefinition>({
        {R"(5)", "invalid type: integer `5`, expected struct ToneDefinition"},
        {R"(null)", "invalid type: null, expected struct ToneDefinition"},
    });
}

TEST(NestedRecords, ListFieldsAreSequences) {
    // Puts one field into a record that otherwise holds just the required keys, so an error can
    // come only from that field. Returns the error, or an empty text when the record reads.
    const auto read = [](const char* key, const char* json) {
        auto value =
            nlohmann::json::parse(R"({"bindings":{},"push_to_talk":true,"audio_feedback":true})");
        value[key] = nlohmann::json::parse(json);
        const auto settings = deserialize_app_settings(value);
        return settings ? std::string() : settings.error();
    };
    EXPECT_EQ(read("tone_definitions", "[]"), "");
    // A list field may be empty or absent, but null does not stand for an empty list.
    EXPECT_EQ(read("tone_definitions", "null"), "invalid type: null, expected a sequence");
    EXPECT_EQ(read("tone_definitions", "{}"), "invalid type: map, expected a sequence");
    EXPECT_EQ(read("write_rules", "{}"), "invalid type: map, expected a sequence");
    EXPECT_EQ(read("tts_voice_presets", "[null]"),
              "invalid type: null, expected struct TtsVoicePreset");
    // Elements are read in order and the first bad one fails the whole record: the first entry
    // here is valid, and the second stops at the number in `spoken` before its missing `written`
    // is noticed.
    EXPECT_EQ(read("personal_dictionary", R"([{"spoken":"a","written":"b"},{"spoken":1}])"),
              "invalid type: integer `1`, expected a string");
}

TEST(NestedRecords, WriteRuleForms) {
    // `matchers` and `overrides` must be present, yet either may be empty and may be written as {}
    // or []. The priority is a signed 32-bit number: both limits read, and one step past either is
    // an "invalid value". Those two samples also lack `matchers` and `overrides`, but the number
    // is reported first because it is met while the members are still being read.
    expect_errors<WriteRule>({
        {R"({"id":"r","name":"n","enabled":true,"priority":1,"matchers":{}})",
         "missing field `overrides`"},
        {R"({"id":"r","name":"n","enabled":true,"priority":1,"matchers":{},"overrides":[]})", ""},
        {R"({"id":"r","priority":1})", "missing field `name`"},
        {R"({"id":"r","name":"n"})", "missing field `enabled`"},
        {R"({"id":"r","name":"n","enabled":true,"priority":-2147483648,"matchers":[],"overrides":{}})",
         ""},
        {R"({"id":"r","name":"n","enabled":true,"priority":2147483647,"matchers":[],"overrides":{}})",
         ""},
        {R"({"id":"r","name":"n","enabled":true,"priority":2147483648})",
         "invalid value: integer `2147483648`, expected i32"},
        {R"({"id":"r","name":"n","enabled":true,"priority":-2147483649})",
         "invalid value: integer `-2147483649`, expected i32"},
        {R"({"id":"r","name":"n","enabled":true,"priority":1.0})",
         "invalid type: floating point `1.0`, expected i32"},
        {R"({"id":"r","name":"n","enabled":true,"priority":"1"})",
         R"(invalid type: string "1", expected i32)"},
        {R"(["r","n",true,1,{},{},7])", "invalid length 7, expected fewer elements in array"},
    });
    // No matcher is required, so the empty object and the empty array both read. A list that is
    // present must be a sequence of strings; null is refused.
    expect_errors<WriteRuleMatchers>({
        {R"({})", ""},
        {R"([])", ""},
        {R"({"bundle_ids":null})", "invalid type: null, expected a sequence"},
        {R"({"url_patterns":["a",1]})", "invalid type: integer `1`, expected a string"},
        {R"({"other":5})", ""},
    });
}

TEST(NestedRecords, WriteRuleOverrideValues) {
    // An enum value is either its name or a map with that name as its single key and null as
    // content. Names must match exactly, so "CTRL_V" is unknown although `ctrl_v` exists. A null
    // in place of the whole value reads, because an override may be unset.
    expect_errors<WriteRuleOverrides>({
        {R"({"cleanup_level":"light"})", ""},
        {R"({"cleanup_level":{"light":null}})", ""},
        {R"({"cleanup_level":null})", ""},
        {R"({"cleanup_level":{"light":null,"raw":null}})",
         "invalid value: map, expected map with a single key"},
        {R"({"cleanup_level":3})", "invalid type: integer `3`, expected string or map"},
        {R"({"cleanup_level":"max"})",
         "unknown variant `max`, expected one of `raw`, `light`, `medium`, `high`"},
        {R"({"paste_method":"CTRL_V"})",
         "unknown variant `CTRL_V`, expected one of `ctrl_v`, `direct`, `none`, `shift_insert`, "
         "`ctrl_shift_v`, `external_script`"},
        {R"({"auto_submit":"yes"})", R"(invalid type: string "yes", expected a boolean)"},
    });
    EXPECT_EQ(read_ok<WriteRuleOverrides>(R"({"cleanup_level":"light"})").cleanup_level,
              PostProcessCleanupLevel::Light);
    EXPECT_EQ(read_ok<WriteRuleOverrides>(R"({"cleanup_level":{"light":null}})").cleanup_level,
              PostProcessCleanupLevel::Light);
    // Null and an absent member both leave an override unset, whereas false is a set value that
    // must stay distinct from unset.
    const auto mixed = read_ok<WriteRuleOverrides>(R"({"tone_id":null,"auto_submit":false})");
    EXPECT_EQ(mixed.tone_id, std::nullopt);
    EXPECT_EQ(mixed.auto_submit, false);
    EXPECT_EQ(read_ok<WriteRuleOverrides>("{}"), WriteRuleOverrides{});

    // Unset overrides are written as null and not left out. Comparing whole texts also fixes the
    // order of the members, so this literal must list them as the writer does.
    const char* all_null =
        R"({"stt_model_id":null,"stt_language":null,"translate_to_english":null,"tone_id":null,)"
        R"("post_process_prompt_id":null,"cleanup_level":null,"auto_submit":null,)"
        R"("paste_method":null,"append_trailing_space":null,"mute_while_recording":null,)"
        R"("force_post_process":null})";
    EXPECT_EQ(to_json_text(read_ok<WriteRuleOverrides>(all_null)), all_null);
}

TEST(NestedRecords, SnippetAndWatchFolderForms) {
    // `enabled` has a default but is not optional, so it may be absent but not null. An array may
    // stop after the third element.
    expect_errors<Snippet>({
        {R"({"id":"s","trigger":"t","expansion":"e"})", ""},
        {R"({"id":"s","expansion":"e"})", "missing field `trigger`"},
        {R"({"id":"s","trigger":"t","expansion":"e","enabled":null})",
         "invalid type: null, expected a boolean"},
        {R"(["s","t"])", "invalid length 2, expected struct Snippet with 4 elements"},
        {R"(5)", "invalid type: integer `5`, expected struct Snippet"},
    });
    // A snippet that does not mention `enabled` is on, unlike the dictionary entry flags above,
    // which default to false.
    EXPECT_TRUE(read_ok<Snippet>(R"({"id":"s","trigger":"t","expansion":"e"})").enabled);
    // The output format accepts its exact lower-case names, and plain text is called `text`, not
    // `txt`. Null fails here, though it reads for the enums in WriteRuleOverrides, because this
    // member has a default value instead of an unset state.
    expect_errors<WatchFolderConfig>({
        {R"({"id":"w","path":"/in"})", ""},
        {R"(["w","/in"])", ""},
        {R"(["w"])", "invalid length 1, expected struct WatchFolderConfig with 6 elements"},
        {R"({"id":"w","path":"/in","output_format":"SRT"})",
         "unknown variant `SRT`, expected one of `text`, `srt`, `vtt`"},
        {R"({"id":"w","path":"/in","output_format":"txt"})",
         "unknown variant `txt`, expected one of `text`, `srt`, `vtt`"},
        {R"({"id":"w","path":"/in","output_format":null})",
         "invalid type: null, expected string or map"},
    });
    const auto folder = read_ok<WatchFolderConfig>(R"(["w","/in"])");
    // The two given elements fill `id` and `path`, and the other four come from defaults, the last
    // of which is true. Comparing the whole record catches a change in any of them.
    EXPECT_EQ(folder,
              (WatchFolderConfig{"w", "/in", WatchFolderOutputFormat::Text, false, false, true}));
}

}  // namespace
}  // namespace wim_dax::settings
