// The write rule a dictation resolves for its target and the settings it then runs with.

#include <gtest/gtest.h>

#include "settings/field/app_aware_tone_enabled.h"
#include "settings/field/max_rewrite_strength.h"
#include "settings/field/mute_while_recording.h"
#include "settings/field/paste_method.h"
#include "settings/field/post_process_mode.h"
#include "settings/field/selected_language.h"
#include "settings/field/selected_model.h"
#include "settings/field/selected_stt_model_id.h"
#include "settings/field/translate_to_english.h"
#include "settings/field/translation_output_mode.h"
#include "settings/field/translation_route_preference.h"
#include "settings/field/translation_target_language.h"
#include "settings/settings_copy.h"
#include "text_rules/write_rule_resolution.h"

namespace wim_dax::actions::dictation {
namespace {

using settings::WriteRule;
using text_rules::AppContext;

// Checks in two steps how a dictation gets its settings: resolve_write_rule picks at most one rule
// for an app and a URL, and apply_write_rule_overrides turns that rule's overrides into the
// settings to run with. Both are called directly on values built here, with no harness and no
// events. Empty bundle ids make a rule fit any app, and empty patterns make it independent of the
// URL. Each table row names one rule of precedence or one override, so a failure points to the
// case that broke.
WriteRule rule(std::string id, std::string name, std::vector<std::string> bundle_ids,
               std::vector<std::string> patterns, bool enabled = true) {
    WriteRule r;
    r.id = std::move(id);
    r.name = std::move(name);
    r.enabled = enabled;
    r.matchers.bundle_ids = std::move(bundle_ids);
    r.matchers.url_patterns = std::move(patterns);
    return r;
}

// A matching URL rule beats one without a pattern, and within each of these groups a rule tied to
// the app beats one for any app. Between equals with patterns of the same length, the smaller name
// decides, then the smaller id, then the later place in the list.
TEST(WriteRule, TieBreaksAndPrecedence) {
    const AppContext browser{"org.example.browser", "Browser"};
    const std::optional<std::string> page = "https://docs.example.com/guide/intro";
    const struct {
        const char* name;
        std::vector<WriteRule> rules;
        std::optional<AppContext> app;
        std::optional<std::string> url;
        std::optional<std::string> winner;  // rule id
        std::optional<std::string> pattern;
    } cases[] = {
        {"an app URL rule beats an any-app one with a longer pattern",
         {rule("any", "A", {}, {"docs.example.com/guide/*"}),
          rule("app", "B", {"org.example.browser"}, {"docs.example.com"})},
         browser,
         page,
         "app",
         "docs.example.com"},
        {"equal lengths: the smaller name",
         {rule("1", "Zed", {}, {"docs.example.com"}), rule("2", "Amy", {}, {"DOCS.example.com"})},
         browser,
         page,
         "2",
         "DOCS.example.com"},
        {"equal names: the smaller id",
         {rule("b", "Same", {}, {"docs.example.com"}), rule("a", "Same", {}, {"docs.example.com"})},
         browser,
         page,
         "a",
         "docs.example.com"},
        {"a name that is a proper prefix sorts first",
         {rule("1", "Docs 2", {}, {"docs.example.com"}),
          rule("2", "Docs", {}, {"docs.example.com"})},
         browser,
         page,
         "2",
         "docs.example.com"},
        {"a disabled rule never matches, even alone",
         {rule("off", "Off", {}, {"docs.example.com"}, false)},
         browser,
         page,
         std::nullopt,
         std::nullopt},
        {"without an app an app rule never matches, also by URL",
         {rule("app", "App", {"org.example.browser"}, {"docs.example.com"})},
         std::nullopt,
         page,
         std::nullopt,
         std::nullopt},
        {"an app rule beats an any-app rule",
         {rule("any", "A", {}, {}), rule("app", "B", {"org.example.browser"}, {})},
         browser,
         std::nullopt,
         "app",
         std::nullopt},
        {"a matching URL rule beats both",
         {rule("any", "A", {}, {}), rule("app", "B", {"org.example.browser"}, {}),
          rule("url", "C", {}, {"docs.example.com"})},
         browser,
         page,
         "url",
         "docs.example.com"},
        {"a URL rule is never chosen without a URL",
         {rule("url", "C", {}, {"docs.example.com"})},
         browser,
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"an upper-case stored bundle id matches",
         {rule("app", "App", {"ORG.EXAMPLE.BROWSER"}, {})},
         browser,
         std::nullopt,
         "app",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto resolved = text_rules::resolve_write_rule(c.rules, c.app, c.url);
        // Presence is compared first and as a fatal check, so the lines below never read an empty
        // winner or an empty result.
        ASSERT_EQ(resolved.has_value(), c.winner.has_value());
        if (!resolved) {
            continue;
        }
        EXPECT_EQ(resolved->rule_id, *c.winner);
        // The pattern comes back as it was written in the rule: "DOCS.example.com" matches the
        // lower-case page but keeps its capitals.
        EXPECT_EQ(resolved->matched_url_pattern, c.pattern);
        EXPECT_EQ(resolved->matched_url, c.url);
        // The bundle id comes from the app that was passed in, not from the rule. It is filled in
        // even when an any-app rule wins, and stays lower case when the rule stores it in upper
        // case.
        EXPECT_EQ(resolved->matched_bundle_id,
                  c.app ? std::optional(c.app->bundle_id) : std::nullopt);
    }
    SCOPED_TRACE("on a complete tie the later rule wins");
    WriteRule first = rule("x", "Same", {}, {"docs.example.com"});
    // A copy has the same id, name and pattern, so nothing but the position can decide;
    // auto_submit is set on the second one merely to show which was returned.
    WriteRule later = first;
    later.overrides.auto_submit = true;
    EXPECT_EQ(text_rules::resolve_write_rule({first, later}, browser, page)->overrides.auto_submit,
              true);
}

// Applying a rule does more than copy the fields it sets: the model id, cleanup mode and strength
// are worked out anew whenever a rule is present.
TEST(WriteRule, OverridesMakeTheDictationSettings) {
    using settings::PostProcessCleanupLevel;
    using settings::PostProcessMode;
    settings::SettingsCopy base_copy;
    // A reference into base_copy, so the values set below are also the ones the last check
    // compares against.
    settings::AppSettings& base = *base_copy;
    settings::field::selected_model(base) = "whisper-small";
    // Deliberately different from selected_model, so a check can tell whether the model was copied
    // over this field.
    settings::field::selected_stt_model_id(base) = "stale";
    settings::field::selected_language(base) = "de";
    settings::field::paste_method(base) = settings::PasteMethod::CtrlV;
    // Intent and strength 2 differ from the Literal and 0 that the first row expects, which makes
    // the re-derivation visible.
    settings::field::post_process_mode(base) = PostProcessMode::Intent;
    settings::field::max_rewrite_strength(base) = 2;
    settings::field::translate_to_english(base) = false;
    // Each row fills in a single override and then checks only the fields that it should affect.
    const struct {
        const char* name;
        std::function<void(settings::WriteRuleOverrides&)> set;
        std::function<void(const settings::AppSettings&)> check;
    } cases[] = {
        {"only the paste method still re-derives mode and strength and copies the model",
         [](auto& o) { o.paste_method = settings::PasteMethod::Direct; },
         [&](const auto& s) {
             EXPECT_EQ(settings::field::paste_method(s), settings::PasteMethod::Direct);
             EXPECT_EQ(settings::field::selected_stt_model_id(s), "whisper-small");
             // The rule sets neither field, yet Intent with 2 becomes Literal with 0: a rule
             // without a cleanup level doesn't inherit the base's mode or strength.
             EXPECT_EQ(settings::field::post_process_mode(s), PostProcessMode::Literal);
             EXPECT_EQ(settings::field::max_rewrite_strength(s), 0);
         }},
        {"a blank model keeps the selected one", [](auto& o) { o.stt_model_id = "  "; },
         [&](const auto& s) {
             // A model of spaces counts as unset, so the base model stays and replaces "stale" in
             // the second field.
             EXPECT_EQ(settings::field::selected_model(s), "whisper-small");
             EXPECT_EQ(settings::field::selected_stt_model_id(s), "whisper-small");
         }},
        {"a model is taken untrimmed", [](auto& o) { o.stt_model_id = " parakeet "; },
         [&](const auto& s) {
             // Trimming is used only to test for blank. The value itself keeps its spaces and is
             // written to both model fields.
             EXPECT_EQ(settings::field::selected_model(s), " parakeet ");
             EXPECT_EQ(settings::field::selected_stt_model_id(s), " parakeet ");
         }},
        {"a language of spaces is no override", [](auto& o) { o.stt_language = "   "; },
         [&](const auto& s) { EXPECT_EQ(settings::field::selected_language(s), "de"); }},
        {"medium cleanup is intent at strength 1",
         [](auto& o) { o.cleanup_level = PostProcessCleanupLevel::Medium; },
         [&](const auto& s) {
             // Medium replaces the base's strength 2 by 1; the mode is Intent both before and
             // after, so the strength is the telling check.
             EXPECT_EQ(settings::field::post_process_mode(s), PostProcessMode::Intent);
             EXPECT_EQ(settings::field::max_rewrite_strength(s), 1);
         }},
        {"translation to English sets its route", [](auto& o) { o.translate_to_english = true; },
         [&](const auto& s) {
             // One flag sets output mode, target language and route together, so the three can't
             // contradict each other.
             EXPECT_EQ(settings::field::translation_output_mode(s),
                       settings::TranslationOutputMode::Translated);
             EXPECT_EQ(settings::field::translation_target_language(s), "en");
             EXPECT_EQ(settings::field::translation_route_preference(s),
                       settings::TranslationRoutePreference::WhisperEnglish);
         }},
        {"a tone turns app-aware tone on", [](auto& o) { o.tone_id = "formal"; },
         [&](const auto& s) { EXPECT_TRUE(settings::field::app_aware_tone_enabled(s)); }},
        {"the mute override reaches the settings copy",
         [](auto& o) { o.mute_while_recording = true; },
         [&](const auto& s) { EXPECT_TRUE(settings::field::mute_while_recording(s)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row with no overrides, so nothing set by one row carries into the
        // next.
        text_rules::ResolvedWriteRule resolved{.rule_id = "r", .rule_name = "R"};
        c.set(resolved.overrides);
        c.check(*text_rules::apply_write_rule_overrides(base, resolved));
    }
    // Without a rule nothing is re-derived: the result equals the base, including "stale", Intent
    // and strength 2, in contrast to the first row, where a rule setting only the paste method
    // changes all three.
    EXPECT_EQ(text_rules::apply_write_rule_overrides(base, std::nullopt), base_copy);
}

}  // namespace
}  // namespace wim_dax::actions::dictation
