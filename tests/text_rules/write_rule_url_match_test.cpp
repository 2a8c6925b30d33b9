/*
 * Checks how write rules are chosen by web address and what the chosen rule does to the dictation
 * settings. The tests climb in steps: one pattern against one address, the normal form of a
 * pattern, the best pattern inside one rule, then the best rule in a list. The winner becomes a
 * ResolvedWriteRule, which apply_write_rule_overrides lays over a settings copy. Two further
 * queries tell whether an address is wanted at all. The tests share no state; most build their
 * rules with rule().
 */
#include "text_rules/write_rule_url_match.h"

#include <gtest/gtest.h>

#include "settings/field/app_aware_tone_enabled.h"
#include "settings/field/append_trailing_space.h"
#include "settings/field/auto_submit.h"
#include "settings/field/max_rewrite_strength.h"
#include "settings/field/mute_while_recording.h"
#include "settings/field/paste_method.h"
#include "settings/field/post_process_mode.h"
#include "settings/field/post_process_selected_prompt_id.h"
#include "settings/field/selected_language.h"
#include "settings/field/selected_model.h"
#include "settings/field/selected_stt_model_id.h"
#include "settings/field/translate_to_english.h"
#include "settings/field/translation_output_mode.h"
#include "settings/field/translation_route_preference.h"
#include "settings/field/translation_target_language.h"
#include "settings/settings_copy.h"
#include "text_rules/write_rule_resolution.h"

namespace wim_dax::text_rules {
namespace {

// An empty name falls back to the id, so two rules tie on name only when a test passes the same
// name for both. Left out, bundle_ids stays empty, which makes a rule that holds in any app. The
// rule comes back enabled and with no overrides; tests change those fields on the returned value.
WriteRule rule(std::string id, std::vector<std::string> patterns,
               std::vector<std::string> bundle_ids = {}, std::string name = "") {
    WriteRule r{.id = id, .name = name.empty() ? id : name, .enabled = true};
    r.matchers.url_patterns = std::move(patterns);
    r.matchers.bundle_ids = std::move(bundle_ids);
    return r;
}

TEST(WriteRuleUrlMatch, TableOfPatterns) {
    struct Case {
        const char* pattern;
        const char* url;
        bool matches;
    };
    const Case cases[] = {
        {"example.com", "example.com/docs?q=1#top", true},
        {"example.com", "docs.example.com/", false},
        {"*.example.com", "docs.example.com/a", true},
        {"*.example.com", "example.com/", false},
        {"example.com", "example.com:8443/", false},
        {"example.com:*", "example.com:8443/", true},
        {"example.com*", "example.com:8443/", true},
        {"Example.COM///", "example.com", true},
        {"example.com/docs", "example.com/docs/", true},
        {"example.com/docs", "example.com/docs/intro", false},
        {"example.com/docs/*", "example.com/docs", false},
        {"example.com/docs*", "example.com/docs/intro", true},
        {"example.co?", "example.com", true},
        {"example.co?", "example.co", false},
        {"*", "anything.example/x", true},
        {"", "example.com", false},
        {"   ", "example.com", false},
        {"https://example.com//", "example.com/a", true},
        {"http://https://example.com", "example.com", true},
        {"HTTPS://example.com", "example.com", false},
        {"example.com", "HTTPS://example.com/", false},
        {"https", "HTTPS://example.com/", true},
        {"https//example.com", "HTTPS://example.com/", true},
        {"example.com", "user:secret@example.com/x", true},
        {"evil.example", "example.com/redirect?to=a@evil.example", true},
        {"example.com", "example.com/redirect?to=a@evil.example", false},
        {"example.com", "  example.com  ", true},
        {"example.com", "", false},
        {"example.com", "https:///path", false},
        {"example.com", "example.com:::", true},
        {"EXAMPLE.com/Docs", "https://example.COM/docs?x", true},
        {"exa*le.com", "example.com", true},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "aXbY", false},
        {"*", "", false},
        {"müller.de", "MÜLLER.de", false},
        {"müller.de", "MüLLER.de", true},
        {"m?ller.de", "müller.de", false},
        {"m??ller.de", "müller.de", true},
    };
    for (const auto& c : cases) {
        // All rows share the same EXPECT lines, so this trace is what names the failing row.
        SCOPED_TRACE(std::string(c.pattern) + " against " + c.url);
        // The address goes first here although the table lists the pattern first. Both are plain
        // strings, so swapped arguments would still compile.
        EXPECT_EQ(url_matches_pattern(c.url, c.pattern), c.matches);
        // A leading lower-case scheme changes nothing for an ordinary address.
        const std::string_view url(c.url);
        if (!url.empty() && url[0] >= 'a' && url[0] <= 'z' && !url.starts_with("https:")) {
            EXPECT_EQ(url_matches_pattern("https://" + std::string(url), c.pattern), c.matches);
            EXPECT_EQ(url_matches_pattern("http://" + std::string(url), c.pattern), c.matches);
        }
    }
}

TEST(WriteRuleUrlMatch, NormalisedPatterns) {
    EXPECT_EQ(normalize_url_pattern("  https://Docs.Example.com///  "), "docs.example.com");
    EXPECT_EQ(normalize_url_pattern("http://http://https://https://a.b/"), "a.b");
    EXPECT_EQ(normalize_url_pattern("https://http://a.b"), "http://a.b");
    EXPECT_EQ(normalize_url_pattern("HTTPS://A.b"), "https://a.b");
    // Nothing is left of a pattern made of slashes, which puts it among the blank patterns that
    // match no address.
    EXPECT_EQ(normalize_url_pattern("///"), "");
}

TEST(WriteRuleUrlMatch, LongestPatternOrTheLaterOfEqualOnesWins) {
    // The last two patterns have the same normal form of 16 characters, against 13 for
    // "*.example.com". The later of the two is expected, spelled as it was typed.
    const WriteRule docs =
        rule("r", {"*.example.com", "docs.example.com", "https://docs.example.com"});
    const auto longest = best_url_pattern_match("https://docs.example.com/", docs);
    ASSERT_TRUE(longest);
    // The match points at the caller's rule and holds no copy of it, so the rule has to outlive
    // the match.
    EXPECT_EQ(longest->rule, &docs);
    EXPECT_EQ(longest->pattern, "https://docs.example.com");
    // The longer pattern comes first here, so being later does not help a shorter one. The rule is
    // a temporary that ends with this statement, which is why only the pattern is looked at
    // afterwards.
    const auto earlier_shorter = best_url_pattern_match(
        "docs.example.com/", rule("r", {"docs.example.com/", "*.example.com"}));
    ASSERT_TRUE(earlier_shorter);
    EXPECT_EQ(earlier_shorter->pattern, "docs.example.com/");
    // Three ways to get no match: no address, a rule without patterns, and patterns that do not
    // fit.
    EXPECT_FALSE(best_url_pattern_match(std::nullopt, docs));
    EXPECT_FALSE(best_url_pattern_match("docs.example.com", rule("any", {})));
    EXPECT_FALSE(best_url_pattern_match("other.org", docs));
}

// Building the record does no matching and no tidying. The address keeps its outer blanks, and an
// empty app name stays an empty string, distinct from the nullopt of a missing context.
TEST(WriteRuleUrlMatch, ResolvedRecordCopiesTheContext) {
    WriteRule any = rule("any", {});
    any.overrides.tone_id = "casual";
    const ResolvedWriteRule with_context = build_resolved_write_rule(
        any, AppContext{"com.example.App", ""}, " https://x.org ", std::nullopt);
    EXPECT_EQ(with_context.matched_bundle_id, "com.example.App");
    EXPECT_EQ(with_context.matched_app_name, "");
    EXPECT_EQ(with_context.matched_url, " https://x.org ");
    EXPECT_EQ(with_context.matched_url_pattern, std::nullopt);
    EXPECT_EQ(with_context.overrides.tone_id, "casual");
    // The pattern argument is taken as given: "p" is reported even though the rule has no patterns
    // at all.
    const ResolvedWriteRule bare = build_resolved_write_rule(any, std::nullopt, std::nullopt, "p");
    EXPECT_EQ(bare.matched_bundle_id, std::nullopt);
    EXPECT_EQ(bare.matched_app_name, std::nullopt);
    EXPECT_EQ(bare.matched_url_pattern, "p");
}

TEST(WriteRuleUrlMatch, ResolverRanksUrlRulesThenAppRules) {
    const AppContext browser{"com.Example.Browser", "Browser"};
    // Its 18-character pattern is the longest fit for docs.example.com/a, so it would beat "long"
    // in the lookup without an app if disabled rules were not passed over.
    WriteRule disabled = rule("off", {"docs.example.com/a"});
    disabled.enabled = false;
    const std::vector<WriteRule> rules = {
        rule("short", {"*.example.com"}),
        rule("long", {"docs.example.com"}),
        disabled,
        rule("browser-only", {"*.example.com"}, {"COM.EXAMPLE.BROWSER"}),
        rule("app", {}, {"com.example.browser"}),
        rule("any", {}),
        rule("url-in-app", {"nothing.example"}, {"com.example.mail"}),
    };
    // A rule restricted to the browser beats a longer pattern.
    auto resolved = resolve_write_rule(rules, browser, "https://docs.example.com/a");
    // Three enabled rules fit the address. "browser-only" wins with 13 characters over the 16 of
    // "long" because its bundle id fits the app as well. Bundle ids are compared without regard to
    // case, and the record keeps the spelling of the context.
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->rule_id, "browser-only");
    EXPECT_EQ(resolved->matched_url_pattern, "*.example.com");
    EXPECT_EQ(resolved->matched_bundle_id, "com.Example.Browser");
    // Without the browser the longer pattern wins.
    resolved = resolve_write_rule(rules, std::nullopt, "https://docs.example.com/a");
    // With no app known, a rule tied to a bundle id cannot apply, which leaves "long" and "short"
    // to be settled by pattern length.
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->rule_id, "long");
    // No URL match: the app rule, then the Any-app rule.
    resolved = resolve_write_rule(rules, browser, "https://other.org");
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->rule_id, "app");
    // The address is recorded even when the rule was won by app; only the missing pattern shows
    // that the address played no part.
    EXPECT_EQ(resolved->matched_url, "https://other.org");
    EXPECT_EQ(resolved->matched_url_pattern, std::nullopt);
    // "url-in-app" names this very app, but a rule with address patterns never serves as a plain
    // app rule. Without an address the choice falls through to "any".
    resolved = resolve_write_rule(rules, AppContext{"com.example.mail", "Mail"}, std::nullopt);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->rule_id, "any");
    // Rule "u" has no bundle ids, yet its pattern keeps it from counting as an Any-app rule, so
    // nothing is left to resolve.
    EXPECT_FALSE(resolve_write_rule({disabled, rule("u", {"a.b"})}, std::nullopt, std::nullopt));
    // The winning pattern is reported as typed.
    resolved = resolve_write_rule({rule("typed", {"https://Docs.Example.com/"})}, std::nullopt,
                                  "https://docs.example.com/guide?x=1");
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->matched_url_pattern, "https://Docs.Example.com/");
    resolved = resolve_write_rule({rule("typed", {"https://Docs.Example.com/*"})}, std::nullopt,
                                  "https://docs.example.com/guide?x=1");
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->matched_url_pattern, "https://Docs.Example.com/*");
    // The query stays in the recorded address although the pattern did not need it.
    EXPECT_EQ(resolved->matched_url, "https://docs.example.com/guide?x=1");
}

// Names are passed explicitly because rule() would otherwise use the id as the name, and a tie
// would never get as far as the ids.
TEST(WriteRuleUrlMatch, ResolverTieBreaks) {
    // Equal patterns: the smaller name, then the smaller id, then the later rule.
    const std::vector<WriteRule> by_name = {rule("1", {"a.com"}, {}, "Zed"),
                                            rule("2", {"a.com"}, {}, "Amy")};
    EXPECT_EQ(resolve_write_rule(by_name, std::nullopt, "a.com")->rule_id, "2");
    const std::vector<WriteRule> by_id = {rule("b", {"a.com"}, {}, "Same"),
                                          rule("a", {"a.com"}, {}, "Same")};
    EXPECT_EQ(resolve_write_rule(by_id, std::nullopt, "a.com")->rule_id, "a");
    // The two rules differ only in an override, so auto_submit is the one thing that tells which
    // of them was taken.
    WriteRule first = rule("x", {"a.com"}, {}, "Same");
    WriteRule later = first;
    later.overrides.auto_submit = true;
    const auto tie = resolve_write_rule({first, later}, std::nullopt, "a.com");
    EXPECT_EQ(tie->overrides.auto_submit, true);
    const auto app_tie =
        resolve_write_rule({rule("p", {}, {"app"}, "N"), rule("o", {}, {"APP"}, "N")},
                           AppContext{"App", "App"}, std::nullopt);
    EXPECT_EQ(app_tie->rule_id, "o");
}

// An address is needed when an enabled rule with a usable pattern could apply to the current app.
// Patterns such as " " and "/" normalise to nothing and do not count.
TEST(WriteRuleUrlMatch, WhetherAnAddressIsNeeded) {
    WriteRule off = rule("off", {"a.com"});
    off.enabled = false;
    EXPECT_FALSE(
        write_rules_need_url({off, rule("blank", {" ", "/"}), rule("app", {}, {"b"})}, "b"));
    // A rule without bundle ids needs the address even when the app is unknown; one tied to a
    // browser needs it only when that browser is the current app, whatever the case of its id.
    EXPECT_TRUE(write_rules_need_url({rule("any-browser", {"a.com"})}, std::nullopt));
    EXPECT_TRUE(write_rules_need_url({rule("one-browser", {"a.com"}, {"Browser"})}, "browser"));
    EXPECT_FALSE(write_rules_need_url({rule("one-browser", {"a.com"}, {"Browser"})}, std::nullopt));
    EXPECT_FALSE(write_rules_need_url({rule("one-browser", {"a.com"}, {"Browser"})}, "other"));
    // Whether some browser's address is ever wanted: a rule for one browser counts too.
    EXPECT_FALSE(write_rules_use_urls({off, rule("blank", {" ", "/"}), rule("app", {}, {"b"})}));
    EXPECT_TRUE(write_rules_use_urls({off, rule("one-browser", {"a.com"}, {"Browser"})}));
}

// The base is set so that each result can be traced: the two model ids differ, translation is on
// and tone is off. With no resolved rule the settings come back equal to the base.
TEST(WriteRuleUrlMatch, OverridesMakeTheDictationSettings) {
    settings::SettingsCopy base;
    settings::field::selected_model(*base) = "small";
    settings::field::selected_stt_model_id(*base) = "other";
    settings::field::translate_to_english(*base) = true;
    settings::field::app_aware_tone_enabled(*base) = false;
    EXPECT_EQ(apply_write_rule_overrides(*base, std::nullopt), base);

    // Even a rule without overrides has an effect. The speech model id follows selected_model, so
    // "other" gives way to "small", and the base's translate flag is spelled out as output mode,
    // target language and route.
    ResolvedWriteRule resolved{.rule_id = "r", .rule_name = "R"};
    auto effective = apply_write_rule_overrides(*base, resolved);
    EXPECT_EQ(settings::field::selected_stt_model_id(*effective), "small");
    EXPECT_EQ(settings::field::translation_output_mode(*effective),
              settings::TranslationOutputMode::Translated);
    EXPECT_EQ(settings::field::translation_target_language(*effective), "en");
    EXPECT_EQ(settings::field::translation_route_preference(*effective),
              settings::TranslationRoutePreference::WhisperEnglish);
    EXPECT_EQ(settings::field::post_process_mode(*effective), settings::PostProcessMode::Literal);
    EXPECT_EQ(settings::field::max_rewrite_strength(*effective), 0);

    // A reference into resolved, so each change made through it is seen by the next apply call.
    WriteRuleOverrides& o = resolved.overrides;
    o.stt_model_id = "large";
    // A blank language counts as no override, and the base language is kept.
    o.stt_language = " ";
    // An explicit false differs from an unset value: unset kept the base's true above, while false
    // turns the output mode to Source.
    o.translate_to_english = false;
    o.tone_id = "casual";
    o.post_process_prompt_id = "p1";
    o.cleanup_level = settings::PostProcessCleanupLevel::High;
    o.auto_submit = true;
    o.paste_method = settings::PasteMethod::Direct;
    o.append_trailing_space = true;
    o.mute_while_recording = true;
    o.force_post_process = true;
    effective = apply_write_rule_overrides(*base, resolved);
    // One override sets both model ids, so they cannot drift apart.
    EXPECT_EQ(settings::field::selected_model(*effective), "large");
    EXPECT_EQ(settings::field::selected_stt_model_id(*effective), "large");
    EXPECT_EQ(settings::field::selected_language(*effective),
              settings::field::selected_language(*base));
    EXPECT_FALSE(settings::field::translate_to_english(*effective));
    EXPECT_EQ(settings::field::translation_output_mode(*effective),
              settings::TranslationOutputMode::Source);
    // The base has this off; a tone id in the rule switches it on.
    EXPECT_TRUE(settings::field::app_aware_tone_enabled(*effective));
    EXPECT_EQ(settings::field::post_process_selected_prompt_id(*effective), "p1");
    EXPECT_EQ(settings::field::post_process_mode(*effective), settings::PostProcessMode::Intent);
    EXPECT_EQ(settings::field::max_rewrite_strength(*effective), 2);
    EXPECT_TRUE(settings::field::auto_submit(*effective));
    EXPECT_EQ(settings::field::paste_method(*effective), settings::PasteMethod::Direct);
    EXPECT_TRUE(settings::field::append_trailing_space(*effective));
    EXPECT_TRUE(settings::field::mute_while_recording(*effective));
    // The cleanup level decides the rewrite strength: High gave 2 and Medium gives 1.
    o.cleanup_level = settings::PostProcessCleanupLevel::Medium;
    EXPECT_EQ(settings::field::max_rewrite_strength(*apply_write_rule_overrides(*base, resolved)),
              1);
}

}  // namespace
}  // namespace wim_dax::text_rules
