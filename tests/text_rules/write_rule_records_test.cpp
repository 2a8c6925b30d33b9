/*
 * Pins the JSON form of write rules in both directions, then the values and events derived from
 * them. Reading is tested along two paths: read_rule goes through a parsed JSON value,
 * read_stored_rule through the text of a whole settings envelope, and both must agree on the rule.
 * Written forms are compared as dumped strings, so key order and explicit nulls count as part of
 * the format.
 */
#include "text_rules/write_rule_records.h"

#include <gtest/gtest.h>

#include "settings/field/app_aware_tone_enabled.h"
#include "settings/field/write_rules.h"
#include "settings/field/write_rules_enabled_override.h"
#include "settings/field/write_rules_url_capture_enabled.h"
#include "settings/settings_reader.h"
#include "settings/settings_writer.h"
#include "support/event_recorder.h"
#include "support/log_capture.h"
#include "text_rules/write_rule_events.h"

namespace wim_dax::text_rules {
namespace {

// The dump of overrides with nothing set: unset values are written as null and not left out. Texts
// are compared whole, so a new or moved field has to be changed here too.
constexpr std::string_view kNullOverrides =
    R"({"stt_model_id":null,"stt_language":null,"translate_to_english":null,"tone_id":null,)"
    R"("post_process_prompt_id":null,"cleanup_level":null,"auto_submit":null,)"
    R"("paste_method":null,"append_trailing_space":null,"mute_while_recording":null,)"
    R"("force_post_process":null})";

// Parse errors are handed on as they are. Messages from this path name no place in the text,
// unlike those of read_stored_rule.
std::expected<WriteRule, std::string> read_rule(std::string_view text) {
    auto value = settings::parse_json_text(text);
    if (!value) {
        return std::unexpected(value.error());
    }
    return settings::read_settings_value<WriteRule>(*value);
}

// The rule read as the settings store reads it: straight from the stored text, where a
// repeated key is still visible. Messages end with the place in the text.
std::expected<WriteRule, std::string> read_stored_rule(std::string_view text) {
    std::string record = *settings::default_settings().serialize();
    const std::string empty_rules = R"("write_rules":[])";
    // Depends on the defaults having no rules and on compact output. Were the marker not found,
    // find would give npos and replace would throw std::out_of_range, so the test would fail at
    // once instead of reading another record.
    record.replace(record.find(empty_rules), empty_rules.size(),
                   R"("write_rules":[)" + std::string(text) + "]");
    auto stored = settings::parse_settings_envelope(R"({"settings":)" + record + "}");
    if (!stored) {
        return std::unexpected(stored.error());
    }
    return settings::field::write_rules(*stored).at(0);
}

// Reading and writing must give back the same bytes, here with a negative priority and null
// overrides. Nulls read as a default WriteRuleOverrides, and a default one is written as the same
// nulls.
TEST(WriteRuleRecords, GoldenRoundTripWithNullOverrides) {
    const std::string golden =
        R"({"id":"r-1","name":"Mail","enabled":true,"priority":-5,)"
        R"("matchers":{"bundle_ids":["com.example.Mail"],"url_patterns":[]},)"
        R"("overrides":)" +
        std::string(kNullOverrides) + "}";
    const auto rule = read_rule(golden);
    ASSERT_TRUE(rule) << rule.error();
    EXPECT_EQ(rule->priority, -5);
    EXPECT_EQ(rule->overrides, WriteRuleOverrides{});
    EXPECT_EQ(write_rule_json(*rule).dump(), golden);
    EXPECT_EQ(write_rule_overrides_json({}).dump(), kNullOverrides);
}

TEST(WriteRuleRecords, TableOfReadingEdgeCases) {
    struct Case {
        const char* name;
        std::string text;
        std::string error;  // empty: reads
    };
    const std::string matchers = R"("matchers":{"bundle_ids":[],"url_patterns":[]})";
    // url_patterns may be absent from matchers, but null for it is an error. 2147483648 is 2^31,
    // one more than a signed 32-bit integer holds. In the array form values go by position: id,
    // name, enabled, priority, then [bundle_ids, url_patterns] and the overrides. The row at index
    // 4 is used again after the loop, so new rows belong below it.
    const std::vector<Case> cases = {
        {"missing priority",
         R"({"id":"a","name":"n","enabled":true,)" + matchers + R"(,"overrides":{}})",
         "missing field `priority`"},
        {"missing matchers", R"({"id":"a","name":"n","enabled":true,"priority":0,"overrides":{}})",
         "missing field `matchers`"},
        {"repeated id",
         R"({"id":"a","id":"b","name":"n","enabled":true,"priority":0,)" + matchers +
             R"(,"overrides":{}})",
         "duplicate field `id`"},
        {"matchers without url_patterns",
         R"({"id":"a","name":"n","enabled":true,"priority":0,"matchers":{"bundle_ids":["x"]},"overrides":{}})",
         ""},
        {"extra keys everywhere",
         R"({"id":"a","x":1,"name":"n","enabled":true,"priority":0,"matchers":{"y":[],"bundle_ids":[]},"overrides":{"z":true}})",
         ""},
        {"capitalised cleanup level",
         R"({"id":"a","name":"n","enabled":true,"priority":0,)" + matchers +
             R"(,"overrides":{"cleanup_level":"Medium"}})",
         "unknown variant `Medium`, expected one of `raw`, `light`, `medium`, `high`"},
        {"priority beyond 32 bits",
         R"({"id":"a","name":"n","enabled":true,"priority":2147483648,)" + matchers +
             R"(,"overrides":{}})",
         "invalid value: integer `2147483648`, expected i32"},
        {"null url patterns",
         R"({"id":"a","name":"n","enabled":true,"priority":0,"matchers":{"url_patterns":null},"overrides":{}})",
         "invalid type: null, expected a sequence"},
        {"the array form", R"(["a","n",false,3,[[],["x.com"]],[]])", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stored = read_stored_rule(c.text);
        if (c.error.empty()) {
            ASSERT_TRUE(stored) << stored.error();
            EXPECT_EQ(read_rule(c.text), stored);
            continue;
        }
        ASSERT_FALSE(stored);
        // The stored path adds the place after " at line ", so just the start is compared; the
        // other path must give the bare message.
        EXPECT_TRUE(stored.error().starts_with(c.error + " at line ")) << stored.error();
        // A parsed value has already lost a repeated key.
        if (!c.text.starts_with(R"({"id":"a","id")")) {
            EXPECT_EQ(read_rule(c.text).error(), c.error);
        }
    }
    // Extra keys are not written back.
    const auto extra = read_rule(cases[4].text);
    ASSERT_TRUE(extra);
    const std::string written = write_rule_json(*extra).dump();
    // The quotes are part of the search, so it looks for a key and not for a letter inside another
    // word.
    EXPECT_EQ(written.find("\"x\""), std::string::npos);
    EXPECT_EQ(written.find("\"z\""), std::string::npos);
}

// An explicit null is neither an error nor a value of its own. Enumerators have snake-case names
// in JSON, "shift_insert" for ShiftInsert, and their case matters, as the "Medium" row above
// shows.
TEST(WriteRuleRecords, NullAndAbsentOverridesReadAlike) {
    const auto read = [](std::string_view text) {
        return settings::read_settings_value<WriteRuleOverrides>(*settings::parse_json_text(text));
    };
    EXPECT_EQ(*read(R"({"cleanup_level":null})"), *read("{}"));
    EXPECT_EQ(read(R"({"cleanup_level":"medium"})")->cleanup_level,
              settings::PostProcessCleanupLevel::Medium);
    EXPECT_EQ(read(R"({"paste_method":"shift_insert"})")->paste_method,
              settings::PasteMethod::ShiftInsert);
}

// The kind depends on which lists are non-empty, not on what they hold: two blank bundle ids
// already make an App rule. URL patterns win over bundle ids when both are present.
TEST(WriteRuleRecords, KindsFollowTheMatchers) {
    WriteRule rule{.id = "a", .name = "n", .enabled = true};
    EXPECT_EQ(write_rule_kind(rule), WriteRuleKind::AnyApp);
    rule.matchers.bundle_ids = {" ", ""};
    EXPECT_EQ(write_rule_kind(rule), WriteRuleKind::App);
    rule.matchers.url_patterns = {"example.com"};
    EXPECT_EQ(write_rule_kind(rule), WriteRuleKind::Url);
}

// The override outranks app_aware_tone_enabled: false turns the feature off while tone is on, and
// true turns it on while tone is off.
TEST(WriteRuleRecords, StatusAndResolvedForms) {
    settings::AppSettings settings = settings::default_settings();
    settings::field::app_aware_tone_enabled(settings) = true;
    settings::field::write_rules_url_capture_enabled(settings) = false;
    settings::field::write_rules(settings) = {{.id = "b", .name = "B"},
                                              {.id = "a", .name = "A", .enabled = true}};
    EXPECT_TRUE(write_rules_status(settings).enabled);
    settings::field::write_rules_enabled_override(settings) = false;
    EXPECT_FALSE(write_rules_status(settings).enabled);
    settings::field::app_aware_tone_enabled(settings) = false;
    settings::field::write_rules_enabled_override(settings) = true;
    const WriteRulesStatus status = write_rules_status(settings);
    EXPECT_TRUE(status.enabled);
    ASSERT_EQ(status.rules.size(), 2u);
    EXPECT_EQ(status.rules[0].id, "b");

    const auto json = write_rules_status_json("ok", status);
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys,
              (std::vector<std::string>{"status", "enabled", "url_capture_enabled", "rules"}));
    EXPECT_EQ(json["status"], "ok");
    EXPECT_EQ(json["url_capture_enabled"], false);
    EXPECT_EQ(json["rules"][1].dump(),
              settings::to_json_text(settings::field::write_rules(settings)[1]));

    // matched_app_name is left unset and must appear as null. The URL and the pattern keep their
    // capitals and trailing slash, so they are reported as given and not in normalised form.
    const ResolvedWriteRule resolved{.rule_id = "a",
                                     .rule_name = "A",
                                     .matched_bundle_id = "com.example.Browser",
                                     .matched_url = "https://Example.com/",
                                     .matched_url_pattern = "HTTPS://Example.com/"};
    EXPECT_EQ(resolved_write_rule_json(resolved).dump(),
              R"({"rule_id":"a","rule_name":"A","matched_bundle_id":"com.example.Browser",)"
              R"("matched_app_name":null,"matched_url":"https://Example.com/",)"
              R"("matched_url_pattern":"HTTPS://Example.com/","overrides":)" +
                  std::string(kNullOverrides) + "}");
}

// The absence of a match is announced too, as a separate cleared event with a null payload, so a
// listener can tell it from a match by name alone.
TEST(WriteRuleRecords, MatchEventsCarryTheResolvedRule) {
    wim_dax::test::EventRecorder events;
    emit_write_rule_match(events, ResolvedWriteRule{.rule_id = "a", .rule_name = "A"});
    emit_write_rule_match(events, std::nullopt);
    EXPECT_EQ(events.names(),
              (std::vector<std::string>{"write-rule-matched", "write-rule-cleared"}));
    EXPECT_EQ(events.payloads("write-rule-matched")[0]["rule_name"], "A");
    EXPECT_TRUE(events.payloads("write-rule-matched")[0]["overrides"]["tone_id"].is_null());
    EXPECT_TRUE(events.payloads("write-rule-cleared")[0].is_null());

    // A sink whose emit always fails. The error has to end up in the log together with the event's
    // name, because the caller here gets no result to look at.
    class Refusing final : public platform::EventSink {
    public:
        std::expected<void, std::string> emit(std::string_view,
                                              const nlohmann::ordered_json&) override {
            return std::unexpected("The window is gone.");
        }
    } refusing;
    wim_dax::test::LogCapture logs;
    emit_write_rule_match(refusing, std::nullopt);
    EXPECT_TRUE(logs.contains("Failed to emit write-rule-cleared: The window is gone."));
}

}  // namespace
}  // namespace wim_dax::text_rules
